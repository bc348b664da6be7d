// A long path in a narrow display edit: the edit shows the path shortened in the middle to its
// width and keeps the whole path as its hint.
#pragma once

#include <string>

class QLineEdit;

namespace qvui
{

// margin: pixels of the edit's width the shortened text leaves free.
void ShowPath(QLineEdit* edit, const std::string& path, int margin = 8);
// The whole path a ShowPath edit holds (its hint); empty for a cleared edit.
std::string ShownPath(const QLineEdit* edit);
void ClearPath(QLineEdit* edit);

} // namespace qvui
