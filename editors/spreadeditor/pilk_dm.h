// TPilkDM: the spread editor's data module: the spread viewer's data module with writable
// spread tables and the editor's changes of the spread (TPilkSpread), which tell the main form
// when they have emptied the ray catalogue.
#pragma once

#include "editors/spreadeditor/pilk_spread.h"
#include "platform/os/transport.h"
#include "viewers/spreadviewer/dunai_dm.h"

class TPilkDM : public TDunaiDM
{
  public:
    // Pictures of the editor's commands, in the slots the viewer leaves to derived programs
    // and after its own.
    enum TPilkImage : int {
        imgAddSource = 64,
        imgAddReceiver = 66,
        imgDelSelSources = 68,
        imgDelSelReceivers = 70,
        imgSelSources = 72,
        imgSelReceivers = 74,
        imgArraySources = 76,
        imgArrayReceivers = 78,
        imgDelAllSources = 80,
        imgDelAllReceivers = 82,
        imgMulti = 88,
        imgDelSelected = 90,
        imgDelEach2 = 92,
        imgRestore = 94,
    };
    // The record the data module and the editor's dialogs send their main window.
    static constexpr std::uint16_t kMarkerCode = 500;
    static constexpr std::uint16_t kFilterCode = 501;
    static constexpr std::uint16_t kCatalogueCode = 502;

    TPilkDM();

    TPilkSpread Spread;
    // The application's main form, told of an emptied catalogue (code 502 on channel 1).
    qvos::WindowHandle MainForm = 0;

    // Operations of the data module, on the current table.
    void BindCatalogue() { Spread.BindCatalogue(); }
    int LastID() { return Spread.LastID(); }
    bool MarkDeleted(std::int32_t id) { return Spread.MarkDeleted(id); }
    void ClearMarks() { Spread.ClearMarks(); }
    void DeleteMarked() { Spread.DeleteMarked(); }
    std::int64_t CountInWindow(const BCFRect& r) { return Spread.CountInWindow(r); }
    int CheckNewPoint(std::int64_t id, const BCFPoint& p) { return Spread.CheckNewPoint(id, p); }
    void AddPoint(std::int32_t id, const BCFPoint& p) { Spread.AddPoint(id, p); }
    int AddPoints(const TNewSRList& points) { return Spread.AddPoints(points); }
    void DeleteInWindow(const BCFRect& r) { Spread.DeleteInWindow(r); }
    void DeleteAll(char mode) { Spread.DeleteAll(mode); }
};
