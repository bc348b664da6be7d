// Printing a picture at a size given in centimetres, and the printer set-up. The set-up is the
// dialog kind "printer" of qvos::AskPath: Qt's printer dialog, or under the message log the
// line "dialog-printer<TAB>title<TAB>current target" answered by $QUORVEL_DIALOG_ANSWER with
// the PDF file to print into (empty: cancel). One set-up serves the process's later prints.
// Call these on the GUI thread.
#pragma once

#include <QImage>

#include <string>

namespace qvui
{

// Where the picture goes on the paper: its size and its distance from the paper's left and
// top edges, all in centimetres.
struct PrintPlacement {
    double widthCm = 0;
    double heightCm = 0;
    double leftCm = 0;
    double topCm = 0;
};

enum class PrintOutcome { Printed, Cancelled, Failed };

// Asks for the printer or the PDF file that later prints go to. False when the user cancels;
// the earlier choice then stays.
bool SetUpPrinter(const std::string& title = "Printer setup");

// Prints the picture stretched over exactly the placement's rectangle, on a page turned so that
// it fits. The target is the one set up; without one, the system's default printer, and where
// there is none (or under the message log) the set-up is asked for first, so that the picture
// goes to a PDF file. A PDF file is replaced whole, never written through a link, and made
// larger than its paper size when the picture would not fit. Failed carries the reason in
// *error; Cancelled means the set-up was cancelled and nothing was printed.
PrintOutcome PrintImage(const QImage& image, const PrintPlacement& placement,
                        std::string* error = nullptr);

// What the next print goes to: "pdf:<file>" or "printer:<name>"; empty when nothing is set up.
std::string PrinterTarget();

// Forgets the set-up (as at the process's start).
void ForgetPrinterSetup();

} // namespace qvui
