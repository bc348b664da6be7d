// What a user is told: message boxes, beeps and file-dialog answers. The Qt side installs a
// hook that shows real boxes; with $QUORVEL_MESSAGE_LOG set nothing is shown and every
// message becomes one line "kind<TAB>caption<TAB>text" of that file, answered by
// $QUORVEL_MESSAGE_ANSWER (yes, no, ok, cancel; default: the box's default button).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvos
{

enum class MsgKind { Error, Information, Confirmation, Warning, WarningQuestion };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { None, Ok, Cancel, Yes, No };

// A window position whose x and y both equal this value means "centred on the owner".
constexpr int kCentreOnOwner = 0x7FFFFFFF;

struct MessageRequest {
    MsgKind kind = MsgKind::Information;
    std::string caption;
    std::string text;
    MsgButtons buttons = MsgButtons::Ok;
    // None picks the first button (Ok or Yes).
    MsgAnswer defaultAnswer = MsgAnswer::None;
    std::uint32_t owner = 0; // window handle, 0 = none
    bool systemModal = false;
    int x = kCentreOnOwner;
    int y = kCentreOnOwner;
};

using MessageBoxHook = std::function<MsgAnswer(const MessageRequest&)>;
using BeepHook = std::function<void()>;
// Answers a file or folder dialog: title, start folder, filter; returns the chosen path or
// nothing for cancel.
using DialogHook =
    std::function<std::optional<std::string>(const std::string& kind, const std::string& title,
                                             const std::string& start, const std::string& filter)>;

// Shows the box (or logs it) and returns the answer.
MsgAnswer ShowMessage(const MessageRequest& request);
// Shorthand for an error box with an OK button.
void ShowError(const std::string& caption, const std::string& text, bool systemModal = false);
// The suite's kinds of box: 0 error, 1 information (both OK: 1), 2 and 3 confirmation (Yes/No:
// 1 for Yes, else 0), 4 warning question (OK/Cancel: 1 for OK, else 0), 5 yes/no/cancel
// question (6 yes, 7 no, anything else cancel). An empty caption gives the kind's default, in
// Russian when the text begins with a byte of 128 or above; empty text or another kind shows
// nothing and gives 0.
int ShowKindBox(int kind, std::uint32_t owner, const std::string& text, const std::string& caption,
                int x = kCentreOnOwner, int y = kCentreOnOwner);

// The pixel size of a box as the box hook would show it, so that a caller can place the box
// itself. Measured by the size hook whether or not the message log is on; 0 x 0 without it.
struct MessageSize {
    int width = 0;
    int height = 0;
};
using MessageSizeHook = std::function<MessageSize(const MessageRequest&)>;
MessageSize MeasureMessage(const MessageRequest& request);
// The size of the box ShowKindBox (kind, 0, text, "") shows; 0 x 0 where it shows none.
MessageSize MeasureKindBox(int kind, const std::string& text);
void SetMessageSizeHook(MessageSizeHook hook);

void Beep();

// Asks the user for a file or folder (kind: "open", "save", "folder"), or for the printer
// ("printer": the Qt side shows the printer dialog; a logged request is answered by a PDF file).
// "save-append" is a save to a file that is added to, not replaced: no overwrite question.
std::optional<std::string> AskPath(const std::string& kind, const std::string& title,
                                   const std::string& start, const std::string& filter);

// A colour request: colours are 0x00BBGGRR; the dialog opens at the initial colour and offers
// the custom colours (at most kCustomColorSlots, as the dialogs have).
constexpr std::size_t kCustomColorSlots = 16;
struct ColorRequest {
    std::uint32_t initial = 0;
    std::vector<std::uint32_t> custom;
    std::string title;
};
using ColorHook = std::function<std::optional<std::uint32_t>(const ColorRequest&)>;
// Asks the user for a colour; nothing for cancel. Under the message log the request is the
// line "dialog-color<TAB>title<TAB>initial=<decimal>;custom=<decimal>,<decimal>..." and
// $QUORVEL_DIALOG_ANSWER answers in decimal (empty or not a colour: cancel).
std::optional<std::uint32_t> AskColor(std::uint32_t initial,
                                      const std::vector<std::uint32_t>& custom,
                                      const std::string& title = {});
std::optional<std::uint32_t> AskColor(const ColorRequest& request);
void SetColorHook(ColorHook hook);

void SetMessageBoxHook(MessageBoxHook hook);
void SetBeepHook(BeepHook hook);
void SetDialogHook(DialogHook hook);

// True when $QUORVEL_MESSAGE_LOG names a file: boxes and dialogs are logged, not shown.
bool MessageLogActive();
// Appends one line to the message log (line breaks written as "\n").
void AppendMessageLog(const std::string& kind, const std::string& caption, const std::string& text);

const char* MsgKindName(MsgKind kind);

} // namespace qvos
