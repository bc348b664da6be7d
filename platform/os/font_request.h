// A font request beside the message box and the colour request: the program asks the layer,
// which shows the font dialog, or under the message log logs the request and reads the answer.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qvos
{

struct FontChoice {
    std::string name;
    int size = 8;  // points
    int style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out

    bool operator==(const FontChoice&) const = default;
};

using FontHook =
    std::function<std::optional<FontChoice>(const FontChoice& initial, const std::string& title)>;

// The choice's text "name=<name>;size=<points>;style=<bits>", and back; nothing for a text
// that is not of that form (a size of 1 to 999, style bits 0 to 15).
std::string FontChoiceText(const FontChoice& f);
std::optional<FontChoice> ParseFontChoice(const std::string& text);

// Asks the user for a font; nothing for cancel. Under the message log the request is the line
// "dialog-font<TAB>title<TAB><choice text of the initial font>" and $QUORVEL_DIALOG_ANSWER
// answers with a choice text (empty or not a choice: cancel).
std::optional<FontChoice> AskFont(const FontChoice& initial, const std::string& title = {});
void SetFontHook(FontHook hook);

} // namespace qvos
