// A stack of 16-bit test images held as a data set holds them (one buffer per image) and a 2D
// viewer showing it.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tyxcore/datamodel/TyxImageListStorageSliced.h"
#include "viewers/TyxImageViewer.h"
#include "viewers/TyxImageViewerWidget.h"

// Images of width x height whose pixel (x, y) of image s is value(s, x, y).
class ImageStack {
public:
    ImageStack(int width, int height, int count, const std::function<short(int, int, int)>& value)
        : m_buffers(std::size_t(count))
    {
        for (int s = 0; s < count; ++s) {
            m_buffers[std::size_t(s)].resize(std::size_t(std::int64_t(width) * height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    m_buffers[std::size_t(s)][std::size_t(std::int64_t(y) * width + x)] = value(s, x, y);
            m_pointers.push_back(m_buffers[std::size_t(s)].data());
        }
        m_list = std::make_unique<TyxImageListStorageSliced<short>>(width, height, count, &m_pointers);
    }
    TyxImageListStorageSliced<short>* list() { return m_list.get(); }
    short at(int s, int x, int y) const
    {
        return m_buffers[std::size_t(s)][std::size_t(std::int64_t(y) * m_list->getImageWidth() + x)];
    }
    void set(int s, int x, int y, short v)
    {
        m_buffers[std::size_t(s)][std::size_t(std::int64_t(y) * m_list->getImageWidth() + x)] = v;
    }

private:
    std::vector<std::vector<short>> m_buffers;
    std::vector<short*> m_pointers;
    std::unique_ptr<TyxImageListStorageSliced<short>> m_list;
};

// Finds the viewer's parts as a user sees them: by their texts.
inline QAction* actionNamed(TyxImageViewer& viewer, const QString& text)
{
    for (QAction* action : viewer.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

inline QSlider* sliderOf(TyxImageViewer& viewer)
{
    return viewer.findChild<QSlider*>();
}

inline QString statusOf(TyxImageViewer& viewer)
{
    return viewer.findChild<QStatusBar*>()->currentMessage();
}

// The grey level (colour-table index) of every pixel of the picture on show.
inline QImage shownPicture(TyxImageViewer& viewer)
{
    return viewer.imageWidget()->imageLabel()->pixmap(Qt::ReturnByValue).toImage();
}

// The picture as colour-table indices: a pixmap made from an 8-bit indexed image comes back in
// some RGB format, so the index is recovered from the grey (or the red of the mark).
inline int levelAt(const QImage& picture, int x, int y)
{
    const QRgb colour = picture.pixel(x, y);
    if (qRed(colour) == 255 && qGreen(colour) == 0 && qBlue(colour) == 0)
        return 255;
    EXPECT_EQ(qRed(colour), qGreen(colour)) << x << "," << y;
    EXPECT_EQ(qRed(colour), qBlue(colour)) << x << "," << y;
    return qRed(colour);
}
