#pragma once

#include "core/lawnpicture.h"
#include "tests/core/lawn_fixture.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

// A folder of its own for one test, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "verdano-batch-XXXXXX");
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes a lawn drawn as text ('#' black, '.' green) to an image file; the
// format comes from the extension. Returns the file name.
inline std::string writeLawn(const TempDir& dir, const std::string& name,
                             const std::vector<std::string>& rows)
{
    const LawnPicture lawn = lawnFromRows(rows);
    QImage image(lawn.width(), lawn.height(), QImage::Format_RGB32);
    for (int y = 0; y < lawn.height(); ++y)
        for (int x = 0; x < lawn.width(); ++x) {
            const TGraphicsColor c = lawn.pixel(x, y);
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    const std::string file = dir.file(name);
    if (!image.save(QString::fromStdString(file)))
        throw std::runtime_error("cannot write " + file);
    return file;
}

// A 7 x 5 lawn with a post in it, so that runs turn at an obstacle as well
// as at the edges.
inline const std::vector<std::string> PostLawn = {
    ".......",
    ".......",
    "...#...",
    ".......",
    ".......",
};

// A corridor one pixel high: from (0, 0) heading right with the slope off,
// the mower drives straight for five steps without a single random draw.
inline const std::vector<std::string> Corridor = {"......."};

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

inline std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef VERDANO_BATCH_PROGRAM
// Runs verdano-batch with `args`, capturing both streams. `shell` is the
// command line around it: CMD, OUT and ERR stand for the program with its
// arguments and the files that capture its streams.
inline ProgramRun runProgram(const std::vector<std::string>& args, const TempDir& dir,
                             std::string shell = "CMD >OUT 2>ERR </dev/null")
{
    const auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    const std::string out = dir.file("stdout.txt");
    const std::string err = dir.file("stderr.txt");
    // A stream the command line closes leaves no file behind.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    std::string command = quote(VERDANO_BATCH_PROGRAM);
    for (const std::string& a : args)
        command += " " + quote(a);
    // One pass over the pattern: what is put in is not searched again.
    const std::pair<std::string, std::string> tags[] = {
        {"CMD", command}, {"OUT", quote(out)}, {"ERR", quote(err)}};
    std::string line;
    for (std::size_t i = 0; i < shell.size();) {
        const auto tag = std::find_if(std::begin(tags), std::end(tags), [&](const auto& t) {
            return shell.compare(i, t.first.size(), t.first) == 0;
        });
        if (tag != std::end(tags)) {
            line += tag->second;
            i += tag->first.size();
        } else {
            line += shell[i++];
        }
    }
    const int status = std::system(line.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(out);
    run.err = readText(err);
    return run;
}
#endif

// The raw text of a field of a one-line JSON object (numbers, null, true,
// false, or a string with its quotes); empty when missing.
inline std::string jsonField(const std::string& line, const std::string& key)
{
    const std::string tag = "\"" + key + "\":";
    const auto start = line.find(tag);
    if (start == std::string::npos)
        return "";
    const auto begin = start + tag.size();
    if (line[begin] == '"')
        return line.substr(begin, line.find('"', begin + 1) - begin + 1);
    return line.substr(begin, line.find_first_of(",}", begin) - begin);
}

inline long double jsonNumber(const std::string& line, const std::string& key)
{
    return std::strtold(jsonField(line, key).c_str(), nullptr);
}
