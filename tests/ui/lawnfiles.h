#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

// A lawn drawn as text, '#' black (obstacle) and '.' green, written as a
// 24-bit BMP.
inline QImage lawnImage(const QStringList& rows)
{
    const int height = static_cast<int>(rows.size());
    const int width = height == 0 ? 0 : static_cast<int>(rows[0].size());
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, rows[y][x] == u'#' ? QColor(0, 0, 0) : QColor(0, 255, 0));
    return image;
}

inline bool writeLawn(const QString& fileName, const QStringList& rows)
{
    return lawnImage(rows).save(fileName, "BMP");
}

// The plain 7 x 5 lawn most window tests use.
inline const QStringList OpenLawn = {
    ".......",
    ".......",
    ".......",
    ".......",
    ".......",
};
