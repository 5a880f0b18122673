/*
 * Holds a batch's options against the lawn and the file system. The checkBatch functions return
 * quietly or throw a BatchUsageError that names the option and quotes its value. checkBatchLawn
 * takes the starting point first, through placementOffPicture, then the station and the guide, and
 * only then the body's clearance at those points. checkBatchFiles turns the named files into
 * FileIdentity values and compares those rather than the spellings.
 */
#include "runs/batchoptions.h"

#include "core/clearancemap.h"
#include "runs/batchoutputs.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

void checkBatchMower(const BatchOptions& options, long long pixelWidth)
{
    // The options' own ranges were checked as they were read: only the
    // cutter and the body can fail here.
    try {
        checkMowerSetupFor(options.mower, options.width, pixelWidth);
    } catch (const ESetupError& e) {
        // The error's field picks both the option named and the text quoted, so the user sees the
        // value as typed rather than a reformatted number.
        const bool body = e.field == ESetupError::Field::BodyWidth;
        throw BatchUsageError(std::string(body ? "--body: " : "--cut-width: ") +
                              quoted(body ? options.bodyText : options.cutWidthText) +
                              " is not " + e.requirement);
    }
}

std::string placementOffPicture(const RunSpec& run, const LawnPicture& lawn)
{
    // A run with a station and no --at starts at the station, so its atX and atY are not looked
    // at.
    const bool placed = run.atGiven || !run.mower.station;
    if (!placed || (run.atX >= 0 && run.atY >= 0 && run.atX < lawn.width() && run.atY < lawn.height()))
        return {};
    return "is off the picture (" + std::to_string(lawn.width()) + " x " +
           std::to_string(lawn.height()) + " pixels: x 0.." + std::to_string(lawn.width() - 1) +
           ", y 0.." + std::to_string(lawn.height() - 1) + ")";
}

void checkBatchLawn(const BatchOptions& options, const LawnPicture& lawn)
{
    if (const std::string off = placementOffPicture(options, lawn); !off.empty())
        throw BatchUsageError("--at: " +
                              quoted(std::to_string(options.atX) + "," + std::to_string(options.atY)) +
                              " " + off);
    try {
        checkStationOnLawn(options.mower, lawn);
    } catch (const ESetupError& e) {
        if (e.field == ESetupError::Field::Guide) {
            std::string guide;
            for (const PicturePixel& p : options.mower.guide)
                guide += (guide.empty() ? "" : ";") + std::to_string(p.x) + "," + std::to_string(p.y);
            throw BatchUsageError("--guide: " + quoted(guide) + " is not " + e.requirement);
        }
        const PicturePixel& at = *options.mower.station;
        throw BatchUsageError(options.stationOption + ": " +
                              quoted(std::to_string(at.x) + "," + std::to_string(at.y)) +
                              " is not " + e.requirement);
    }
    // A body must fit where the mower starts.
    if (!options.mower.bodyWidth)
        return;
    // Metres divided by metres per pixel: a lawn 42.5 m wide drawn 425 pixels wide has 0.1 m
    // pixels, so a 0.5 m body spans 5 of them.
    const long double pixels =
        *options.mower.bodyWidth / (options.width / static_cast<long double>(lawn.width()));
    const ClearanceMap body(lawn, pixels);
    const auto refuse = [&](const std::string& option, long long x, long long y) {
        const std::string fault = placementFault(lawn, &body, *options.mower.bodyWidth, x, y);
        if (!fault.empty())
            throw BatchUsageError(option + ": " + quoted(std::to_string(x) + "," + std::to_string(y)) +
                                  " is not " + fault);
    };
    // Both points may be tested: a station does not excuse a placement given with --at, since the
    // mower has to fit at each.
    if (options.mower.station)
        refuse(options.stationOption, options.mower.station->x, options.mower.station->y);
    if (options.atGiven || !options.mower.station)
        refuse("--at", options.atX, options.atY);
}

namespace {

// What a file is, whatever its name says: device and inode when it is
// there, else the real path of its folder and its name.
struct FileIdentity {
    bool known = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;

    // An unknown identity equals nothing, not even another unknown one, so unnamed outputs and
    // character devices never clash.
    bool operator==(const FileIdentity& other) const
    {
        if (!known || !other.known || exists != other.exists)
            return false;
        return exists ? device == other.device && inode == other.inode : path == other.path;
    }
};

FileIdentity identify(const std::string& name)
{
    FileIdentity id;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        // A character device (/dev/null, a terminal) holds nothing to
        // overwrite: any number of outputs may be sent to one.
        if (S_ISCHR(st.st_mode))
            return id;
        id.known = id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    const auto slash = name.rfind('/');
    // The slash stays with the folder, so "/cov.csv" gives "/" and not an empty name. The path
    // then reads "//cov.csv", which does no harm as such paths are only compared with each other.
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // A name that ends this way means a folder, not a file to be made, and stays unknown.
    if (base.empty() || base == "." || base == "..")
        return id;
    // Given a null buffer, realpath allocates the result, which must be freed here.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return id; // no such folder: opening the output will say so
    id.known = true;
    id.path = std::string(real) + "/" + base;
    std::free(real);
    return id;
}

} // namespace

void checkBatchFiles(const BatchOptions& options)
{
    const std::vector<BatchOutput>& outputs = BatchOutputs;
    const auto name = [&options](const BatchOutput& output) -> const std::string& {
        return options.*output.file;
    };
    const FileIdentity lawn = identify(options.lawn);
    std::vector<FileIdentity> ids;
    // Unnamed outputs get a blank identity instead of being skipped, so that ids[i] keeps
    // belonging to outputs[i].
    for (const BatchOutput& output : outputs)
        ids.push_back(name(output).empty() ? FileIdentity{} : identify(name(output)));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (ids[i] == lawn)
            throw BatchUsageError(std::string(outputs[i].option) + " " +
                                  quoted(name(outputs[i])) + " is the lawn picture " +
                                  quoted(options.lawn));
        // Comparing only with earlier rows meets each pair once and names the two options in table
        // order.
        for (std::size_t j = 0; j < i; ++j)
            if (ids[i] == ids[j])
                throw BatchUsageError(std::string(outputs[j].option) + " " +
                                      quoted(name(outputs[j])) + " and " + outputs[i].option +
                                      " " + quoted(name(outputs[i])) + " are the same file");
    }
}
