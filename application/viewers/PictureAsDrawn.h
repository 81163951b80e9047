// Reads a picture that gnuplot has just drawn, as the file holds it now.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// QPixmap::load hands out a cached picture for a file whose name, size in bytes and modification
// second are those of a file it read before: a plot drawn anew in the same second under the same
// name, as a fixed-size PPM always is in size, would show the earlier plot. A QImage is read from
// the file every time. False, with the picture left as it was, when the file cannot be read.
inline bool loadPictureAsDrawn(QPixmap& picture, const QString& file)
{
    QImage image;
    if (!image.load(file))
        return false;
    picture = QPixmap::fromImage(image);
    return true;
}
