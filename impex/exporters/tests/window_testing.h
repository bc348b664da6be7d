// An exporter's main window in the test process, started as the program starts it (the
// arguments through the program start, a stub caller), with the file dialog answered from the
// environment and the message log of each export.
#pragma once

#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/program_testing.h"
#include "impex/exporters/xbs_program.h"
#include "platform/os/startup.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/testing/fake_manager.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace xbstest
{

inline const std::string kSuccess = "information\tNotification\t" + xbs::Text(xbs::sidSuccess);

template <class Win> struct WindowRun {
    // args: the node folder, then the exporter's extra arguments; the caller's handle goes
    // between them as the second argument.
    explicit WindowRun(const std::vector<std::string>& args)
    {
        qvuitest::App();
        Folders();
        qvtest::ClearMessageLog();
        std::vector<std::string> line{"exporter", args.at(0), std::to_string(caller.Handle())};
        line.insert(line.end(), args.begin() + 1, args.end());
        std::vector<const char*> argv;
        for (const std::string& a : line)
            argv.push_back(a.c_str());
        qvos::SetProgramArguments(static_cast<int>(argv.size()), argv.data());
        const auto start = xbs::Begin(line.size() - 1);
        EXPECT_TRUE(start);
        w = std::make_unique<Win>(start.value_or(TCXbsStart{}));
        w->Initialize();
        w->show();
        EXPECT_TRUE(qvuitest::SpinUntil([&] { return w->Started() || !w->isVisible(); }));
    }
    ~WindowRun()
    {
        if (w && w->isVisible())
            w->close();
        unsetenv("QUORVEL_DIALOG_ANSWER");
    }
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // The file dialog answers with the file.
    void Choose(const std::string& file)
    {
        setenv("QUORVEL_DIALOG_ANSWER", file.c_str(), 1);
        w->p_bnFile->click();
    }
    // Presses Export: the message log's lines of the export.
    std::vector<std::string> PressExport()
    {
        qvtest::ClearMessageLog();
        w->p_bnExp->click();
        return qvtest::MessageLogLines();
    }
    // Selects the kind, chooses the file and exports.
    std::vector<std::string> Export(int kind, const std::string& file)
    {
        w->p_cbData->setCurrentIndex(kind);
        Choose(file);
        return PressExport();
    }

    TCFakeManager caller;
    std::unique_ptr<Win> w;
};

} // namespace xbstest
