// A long path in a narrow edit: shortened in the middle to the edit's width, the whole path
// kept as the hint and given back; a short path stands whole; clearing forgets both.
#include "platform/ui/path_text.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>

namespace
{

TEST(PathText, LongPathsShortenInTheMiddleAndKeepTheWholePath)
{
    qvuitest::App();
    QLineEdit edit;
    edit.resize(160, edit.sizeHint().height());
    const std::string longPath =
        "/home/geo/surveys/2026/line-17/processing/node-04/observations/first_arrivals.srt";
    qvui::ShowPath(&edit, longPath);
    const QString shown = edit.text();
    EXPECT_LE(QFontMetrics(edit.font()).horizontalAdvance(shown), edit.width());
    EXPECT_TRUE(shown.startsWith("/home")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".srt")) << shown.toStdString();
    EXPECT_EQ(qvui::ShownPath(&edit), longPath);

    qvui::ShowPath(&edit, "/a.srt");
    EXPECT_EQ(edit.text(), "/a.srt");
    EXPECT_EQ(qvui::ShownPath(&edit), "/a.srt");

    qvui::ClearPath(&edit);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(qvui::ShownPath(&edit).empty());
}

} // namespace
