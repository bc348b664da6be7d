/*
 * Keeps pictures of one fixed size in a vector. Add and Replace pass each picture through Fit, so
 * every stored image is ARGB32 at the list's width and height. Each method that takes an index
 * treats anything outside 0 to Count - 1 as a no-op, a false result or a null picture, and never
 * touches the vector.
 */
#include "outside/controls/image_list.h"

#include <QPixmap>

#include <algorithm>

// Sizes below 1 become 1, so Fit always has a real target size to scale to.
TImageList::TImageList(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height))
{
}

QImage TImageList::Fit(const QImage& picture) const
{
    // Converting first gives every stored picture an alpha channel, so a transparent background
    // survives.
    QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    if (p.size() != QSize(width_, height_))
        p = p.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return p;
}

int TImageList::Add(const QImage& picture)
{
    pictures_.push_back(Fit(picture));
    return Count() - 1;
}

bool TImageList::Replace(int index, const QImage& picture)
{
    if (index < 0 || index >= Count())
        return false;
    pictures_[static_cast<std::size_t>(index)] = Fit(picture);
    return true;
}

void TImageList::Delete(int index)
{
    if (index >= 0 && index < Count())
        pictures_.erase(pictures_.begin() + index);
}

QImage TImageList::Picture(int index) const
{
    if (index < 0 || index >= Count())
        return QImage();
    return pictures_[static_cast<std::size_t>(index)];
}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return QIcon();
    // Qt derives the disabled look of an item's picture from the normal one.
    return QIcon(QPixmap::fromImage(pictures_[static_cast<std::size_t>(index)]));
}
