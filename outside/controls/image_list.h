// TImageList: indexed pictures of one size, as menus, tool bars and list views show them.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

class TImageList
{
  public:
    explicit TImageList(int width = 16, int height = 16);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(pictures_.size()); }

    // A picture of another size is scaled to the list's size. Add gives the new index.
    int Add(const QImage& picture);
    // False (and nothing changed) for an index outside the list.
    bool Replace(int index, const QImage& picture);
    void Delete(int index);
    void Clear() { pictures_.clear(); }

    // A null picture or icon for an index outside the list.
    QImage Picture(int index) const;
    QIcon Icon(int index) const;

  private:
    QImage Fit(const QImage& picture) const;

    int width_;
    int height_;
    std::vector<QImage> pictures_;
};
