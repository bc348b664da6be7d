/*
 * Maps the stage threads' records onto window actions and the stale flags in params_, and turns
 * result codes into text. A record is keyed as sender * 1000 + code, so sender 200 with code 145
 * becomes case 200145. Each stage's end record (137, 145, 148) sets or clears its flag and picks
 * the next stage or the finish. moduleId_ only chooses between the refractor and reflector
 * wording.
 */
#include "workers/fpsbuilder/stage_driver.h"

#include <fmt/format.h>

namespace
{
constexpr std::uint16_t kRefractorModule = 216;
} // namespace

int TCStageDriver::FirstStage() const
{
    // Stale fields start at stage 1 whatever pointsStale holds; stage 3 only when both flags are
    // 0.
    return params_.fieldsStale != 0 ? 1 : params_.pointsStale != 0 ? 2 : 3;
}

TCStageAction TCStageDriver::OnRecord(std::uint16_t sender, std::uint16_t code, int number)
{
    using A = TCStageAction;
    // Pairs that match no case give Ignore, e.g. sender 300 with code 137 makes 300137.
    switch (sender * 1000 + code) {
    case 100133:
        return {A::Status, "Continuing velocity downward ...", 0};
    case 100134:
        return {A::Status, "Sampling sources and receivers ...", 0};
    case 100135:
        return {A::Status, "TX-curves downward continuation ...", 0};
    case 100136:
    case 200144:
    case 300147:
        return {A::Progress, {}, number};
    case 100137:
        // A nonzero result keeps the fields stale and also marks the points stale, so the next run
        // redoes both stages. Zero clears the fields flag and moves on to stage 2.
        params_.fieldsStale = number != 0;
        if (number != 0)
            params_.pointsStale = 1;
        return number == 0 ? A{A::Next, {}, 2} : A{A::Finish, {}, number};
    case 200143:
        return {A::Status,
                moduleId_ == kRefractorModule
                    ? "Building set of solutions to refractor equation (HFPS) ..."
                    : "Building set of solutions to reflector equation (HFPS) ...",
                0};
    case 200145:
        // A failed stage 2 leaves the points stale for the next run; zero moves on to stage 3.
        params_.pointsStale = number != 0;
        return number == 0 ? A{A::Next, {}, 3} : A{A::Finish, {}, number};
    case 300146:
        return {A::Status, "Marking near-border HFPS layer ...", 0};
    case 300148:
        return {A::Finish, {}, number};
    default:
        return {};
    }
}

std::string TCStageDriver::OutcomeText(int result) const
{
    if (result == 0)
        return moduleId_ == kRefractorModule
                   ? "Feasible Point Set for the refractor successfully built."
                   : "Feasible Point Set for the reflector successfully built.";
    const char* text = nullptr;
    switch (result) {
    case 11:
    case 21:
    case 31:
        text = "Execution interrupted by the user [{}].";
        break;
    case 13:
        text = "Error loading grid file [{}].";
        break;
    case 14:
        text = "Error processing grid [{}].";
        break;
    case 15:
        text = "Error creating device database [{}].";
        break;
    case 16:
        text = "Error building device database [{}].";
        break;
    case 17:
    case 18:
    case 19:
    case 20:
        text = "Error of downward continuation [{}] .";
        break;
    case 23:
        // The only failure text that carries no code.
        return "Error initializing FPS Builder.";
    case 24:
        text = "Memory allocation error [{}].";
        break;
    case 25:
        text = "Error creating FPS database [{}].";
        break;
    case 26:
    case 28:
        text = "Error computing FPS [{}].";
        break;
    case 27:
    case 33:
        text = "FPS is empty due to bad parameters [{}].";
        break;
    case 34:
        text = "Error of FPS reduction [{}].";
        break;
    default:
        // Unlisted codes above 100 read as database open errors, e.g. 204; the rest, such as 12 or
        // 99, are unknown.
        text = result > 100 ? "Error opening a database [{}]."
                            : "Execution failed due to unknown error [{}].";
        break;
    }
    // fmt::runtime is needed because the format string is chosen at run time.
    return fmt::format(fmt::runtime(text), result);
}

std::string TCStageDriver::StartUpText(int code)
{
    switch (code) {
    case 4:
        return "Error loading model.  Application terminates.";
    case 5:
        return "Error opening project file.  Application terminates.";
    case 30:
        return "Error loading TX-curve description file.  Application terminates.";
    default:
        return fmt::format("Execution failed due to unknown error [{}].", code);
    }
}
