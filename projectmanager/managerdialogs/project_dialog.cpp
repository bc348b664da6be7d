/*
 * Runs the project-properties dialogs for inversion and modeling projects, a tab widget with
 * Options, Folders, Model and Values pages. SetProject either loads an open project or starts a
 * new one, and a new project is one with a non-empty work folder. The user then picks options,
 * folders and a Vorlen line arrival map through TLAMDlg, builds the primary model into the project
 * temporary folder with RunMethod, and sets the number masks and resolution sliders on the Values
 * page. OK passes the inputs to CheckProjectOk, and GetProject then writes them back. loading_
 * marks page switches made by the code so PageChanging lets them through, and leaving_ stops
 * focus-out handling from running again inside itself.
 */
#include "projectmanager/managerdialogs/project_dialog.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/programs.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "outside/folderbox/folderbox.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/process.h"
#include "platform/os/text_core.h"
#include "projectmanager/managerdialogs/model_dialogs.h"

#include <fmt/format.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// Every number the dialogs show, read or write uses a point, whatever the process had.
const bool kPointSeparator = [] {
    // The lambda runs once while this file's statics are set up, before any dialog exists; the
    // bool only exists to make that call happen.
    qvbase::SetDecimalSeparator('.');
    return true;
}();

// Matches the name edit's tooltip, and also cuts the project name taken from a Vorlen folder to
// this length.
constexpr int kNameLength = 20;
// Serves as the mask edits' maximum length and as the width TrackBarChange asks FM_GetFloatMask
// for.
constexpr int kMaskLength = 8;
constexpr int kBoundLength = 9;
constexpr int kLamSelectedHelp = 17501;
// Indexed by the tab widget's current index, so it needs one entry for each of the four pages.
constexpr std::array<unsigned, 4> kPageHelp = {175, 17501, 17502, 17503};
// A packed TColor that ColorOf splits with red in the lowest byte.
constexpr TColor kVorlenBackground = 15858942;
// The pause between the "model stored" box and the switch to the Values page.
constexpr int kValuesDelayMs = 500;

constexpr const char* kNoFolder = "Directory does not exist. It will be removed from the list.";
constexpr const char* kVorlen2 =
    "Sorry, direct access to Vorlen2 databases forbidden. Please, use ASCII file interface.";
constexpr const char* kBadLam = "LAM Parameter file is absent or corrupted.";
constexpr const char* kNoStorage = "Error creating temporary storage for primary model.";
constexpr const char* kModelStored = "Primary model has been created and stored.";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string S(const QString& s)
{
    return s.toStdString();
}

// Reads red from the low byte, green from the next and blue from the third; 0x0000FF gives pure
// red and 0xFF0000 pure blue.
QColor ColorOf(TColor c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

void SetBackground(QWidget* w, const QColor& color)
{
    // Sets both Base (the face of a line edit) and Button (the face of a combo box), so one call
    // tints either kind of control.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Button, color);
    w->setPalette(pal);
}

TSEdit* MakeEdit(QWidget* parent, TEditKind kind, int length)
{
    // The parent takes ownership of the edit through Qt's parent-child rule, so the caller never
    // deletes it.
    auto* e = new TSEdit(parent);
    e->EditKind = kind;
    e->setMaxLength(length);
    return e;
}

// Without a folder of its own a dialog starts in the home folder.
std::string StartFolder(const std::string& folder)
{
    std::error_code ec;
    // The error_code overload turns a folder that cannot be checked into "absent" instead of
    // throwing, so the dialog falls back to the home folder.
    return !folder.empty() && fs::is_directory(folder, ec) ? folder : qvos::HomeDir();
}

std::string ParentOf(const std::string& path)
{
    // For example "/a/b/x.ppj" gives "/a/b"; an empty string is returned when the path has no
    // parent.
    return fs::path(path).parent_path().string();
}

std::string LastComponent(const std::string& path)
{
    // Trailing separators are stripped first because filename() of "/a/proj/" is empty; with them
    // gone the result is "proj".
    return fs::path(std::string(qvos::StripTrailingSeparators(path))).filename().string();
}

// Puts the folder at the top of the list when it is new, and selects it.
void SelectOrInsertTop(QComboBox* combo, const std::string& folder)
{
    // A negative index means no item matched, which is why the folder is then inserted first and
    // selected.
    int i = CB_SetComboTo(combo, folder, false, true);
    if (i < 0) {
        combo->insertItem(0, Q(folder));
        combo->setCurrentIndex(0);
    }
}

// The items in list order, which is the order SaveFolderList writes them.
std::vector<std::string> Items(const QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(S(combo->itemText(i)));
    return items;
}

} // namespace

// ---- TLAMDlg ----

TLAMDlg::TLAMDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select  LAM"));
    setWindowFlags(Qt::Tool);
    // The dialog carries its help topic as a property instead of a Help button.
    setProperty("HelpContext", kLamSelectedHelp);
    auto* root = new QVBoxLayout(this);
    p_lvLAM = new QTreeWidget(this);
    p_lvLAM->setHeaderLabel(QStringLiteral("Line Arrival Map"));
    p_lvLAM->setToolTip(QStringLiteral("Double-click to pick"));
    p_lvLAM->setRootIsDecorated(false);
    root->addWidget(p_lvLAM);
    LV_AlwaysSelect(p_lvLAM);
    // The top-level item maps to row 0, which PickRow rejects, so only a double-click on a map row
    // (child index plus one) picks and closes.
    connect(p_lvLAM, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        PickRow(item == p_lvLAM->topLevelItem(0)
                    ? 0
                    : p_lvLAM->topLevelItem(0)->indexOfChild(item) + 1);
    });
    // Keeps the open-folder icon on whichever map is current.
    connect(p_lvLAM, &QTreeWidget::currentItemChanged, this, [this] { UpdatePictures(); });
    resize(260, 220);
}

bool TLAMDlg::SetProject(const std::string& vorlenFolder)
{
    // Clears the tree and the last pick, so running it again never hands back a map from an
    // earlier project.
    p_lvLAM->clear();
    picked_.clear();
    const std::vector<std::string> maps = LAM_ListMaps(vorlenFolder);
    // With no maps the box is shown here and false tells the caller not to open the dialog.
    if (maps.empty()) {
        MesBoxC(1, 0, "Vorlen project has no line arrival maps", "");
        return false;
    }
    auto* top = new QTreeWidgetItem(p_lvLAM, QStringList(QStringLiteral("Line Arrival Map")));
    for (const std::string& map : maps)
        new QTreeWidgetItem(top, QStringList(Q(LAM_Caption(map))));
    top->setExpanded(true);
    // The first map starts as current, so the tree always has a selection when shown.
    p_lvLAM->setCurrentItem(top->child(0));
    UpdatePictures();
    return true;
}

void TLAMDlg::UpdatePictures()
{
    // The tree is empty after a failed SetProject; nothing is drawn then.
    QTreeWidgetItem* top = p_lvLAM->topLevelItem(0);
    if (!top)
        return;
    const QIcon plain = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon chosen = style()->standardIcon(QStyle::SP_DirOpenIcon);
    top->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    for (int i = 0; i < top->childCount(); ++i)
        top->child(i)->setIcon(0, top->child(i) == p_lvLAM->currentItem() ? chosen : plain);
}

void TLAMDlg::PickRow(int row)
{
    QTreeWidgetItem* top = p_lvLAM->topLevelItem(0);
    // Rows count from 1 for the children; 0 and anything past the last child are ignored and the
    // dialog stays open.
    if (!top || row < 1 || row > top->childCount())
        return;
    // The pick is the row's shown text, the caption LAM_Caption gave.
    picked_ = S(top->child(row - 1)->text(0));
    accept();
}

// ---- TInvProjDlg ----

TInvProjDlg::TInvProjDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Inversion Project Properties"));
    // Help comes from the Help button and kPageHelp, so the title-bar help button is dropped.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* root = new QVBoxLayout(this);
    p_pcMain = new QTabWidget(this);
    root->addWidget(p_pcMain);

    // Options.
    p_pgOpts = new QWidget;
    auto* opts = new QVBoxLayout(p_pgOpts);
    p_gbData = new QGroupBox(QStringLiteral("Data Were Acquired in: "), p_pgOpts);
    p_rbn2Dp = new QRadioButton(QStringLiteral("2D profiling surveys"), p_gbData);
    p_rbnOther = new QRadioButton(QStringLiteral("Other 2D observations"), p_gbData);
    auto* data = new QVBoxLayout(p_gbData);
    data->addWidget(p_rbn2Dp);
    data->addWidget(p_rbnOther);
    p_gbKind = new QGroupBox(QStringLiteral("Kind of Processing"), p_pgOpts);
    p_rbnTomo = new QRadioButton(QStringLiteral("First Arrivals Tomography"), p_gbKind);
    p_rbnLMS = new QRadioButton(QStringLiteral("Layered Model Study"), p_gbKind);
    auto* kind = new QVBoxLayout(p_gbKind);
    kind->addWidget(p_rbnTomo);
    kind->addWidget(p_rbnLMS);
    p_gbSource = new QGroupBox(QStringLiteral("Observation Data Source "), p_pgOpts);
    p_rbnVorlen = new QRadioButton(QStringLiteral("Vorlen1  Line Arraval Map"), p_gbSource);
    p_rbnASCII = new QRadioButton(QStringLiteral("ASCII Files of SRT Format"), p_gbSource);
    auto* source = new QVBoxLayout(p_gbSource);
    source->addWidget(p_rbnVorlen);
    source->addWidget(p_rbnASCII);
    opts->addWidget(p_gbData);
    opts->addWidget(p_gbKind);
    opts->addWidget(p_gbSource);
    opts->addStretch(1);
    // A new dialog starts at 2D profiling, layered model study and ASCII files, a combination
    // OptionClicked and UpdateControls accept.
    p_rbn2Dp->setChecked(true);
    p_rbnLMS->setChecked(true);
    p_rbnASCII->setChecked(true);

    // Folders.
    p_pgFold = new QWidget;
    auto* fold = new QVBoxLayout(p_pgFold);
    p_gbImpex = new QGroupBox(
        QStringLiteral("Folder for Import/Export  of  ASCII and  Graphic Files"), p_pgFold);
    auto* impex = new QHBoxLayout(p_gbImpex);
    p_cbImpex = new QComboBox(p_gbImpex);
    p_cbImpex->setMinimumWidth(300);
    p_bnImpex = new QPushButton(QStringLiteral("Browse..."), p_gbImpex);
    impex->addWidget(p_cbImpex, 1);
    impex->addWidget(p_bnImpex);
    p_gbProj = new QGroupBox(QStringLiteral("Quorvel-RZ Project Name  (and Folder)"), p_pgFold);
    auto* proj = new QHBoxLayout(p_gbProj);
    p_edXProj = MakeEdit(p_gbProj, ekFileName, kNameLength);
    p_edXProj->setToolTip(QStringLiteral("No more than 20 characters without spaces"));
    // Setting the key to 0 drops it, so a space can never be typed into the name.
    p_edXProj->OnKeyPress = [](char& key) {
        if (key == ' ')
            key = 0;
    };
    proj->addWidget(p_edXProj);
    proj->addStretch(1);
    p_gbDProj = new QGroupBox(p_pgFold);
    auto* vorlen = new QGridLayout(p_gbDProj);
    p_labDProj = new QLabel(QStringLiteral("Vorlen1  Project Folder"), p_gbDProj);
    p_cbDProj = new QComboBox(p_gbDProj);
    p_bnDProj = new QPushButton(QStringLiteral("Browse..."), p_gbDProj);
    p_labLAM = new QLabel(QStringLiteral("Vorlen1  Line Arrival Map"), p_gbDProj);
    p_edLAM = new QLineEdit(p_gbDProj);
    p_edLAM->setReadOnly(true);
    p_edLAM->setFocusPolicy(Qt::NoFocus); // shows the pick; never typed into
    p_imgArrow = new QLabel(p_gbDProj);
    p_imgArrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(16, 16));
    // Hidden until UpdateControls shows it for a Vorlen source with no project folder chosen.
    p_imgArrow->hide();
    vorlen->addWidget(p_labDProj, 0, 0, 1, 3);
    vorlen->addWidget(p_cbDProj, 1, 0);
    vorlen->addWidget(p_bnDProj, 1, 1);
    vorlen->addWidget(p_imgArrow, 1, 2);
    vorlen->addWidget(p_labLAM, 2, 0, 1, 3);
    vorlen->addWidget(p_edLAM, 3, 0);
    vorlen->setColumnStretch(0, 1);
    fold->addWidget(p_gbImpex);
    fold->addWidget(p_gbProj);
    fold->addWidget(p_gbDProj);
    fold->addStretch(1);

    // Model.
    p_pgModel = new QWidget;
    auto* model = new QVBoxLayout(p_pgModel);
    model->addWidget(new QLabel(QStringLiteral("Method to define primary model"), p_pgModel));
    p_cbMethod = new QComboBox(p_pgModel);
    p_cbMethod->addItems({QStringLiteral("Normal grid with velocity defined in corner cells"),
                          QStringLiteral("Normal grid with velocity defined as a set of columns"),
                          QStringLiteral("Curved grid defined by a set of base h-lines"),
                          QStringLiteral("Import model from ASCII file of VFT format")});
    // No method is selected at first, so UpdateControls keeps Define Model disabled until the user
    // picks one.
    p_cbMethod->setCurrentIndex(-1);
    model->addWidget(p_cbMethod);
    auto* defineRow = new QHBoxLayout;
    p_bnModel = new QPushButton(QStringLiteral("Define Model"), p_pgModel);
    defineRow->addStretch(1);
    defineRow->addWidget(p_bnModel);
    model->addLayout(defineRow);
    model->addStretch(1);

    // Values.
    p_pgValue = new QWidget;
    auto* values = new QVBoxLayout(p_pgValue);
    p_gbFmt = new QGroupBox(QStringLiteral("Formats"), p_pgValue);
    auto* fmtRow = new QHBoxLayout(p_gbFmt);
    p_edFmtX = MakeEdit(p_gbFmt, ekCmn, kMaskLength);
    p_edFmtZ = MakeEdit(p_gbFmt, ekCmn, kMaskLength);
    p_edFmtT = MakeEdit(p_gbFmt, ekCmn, kMaskLength);
    p_edFmtV = MakeEdit(p_gbFmt, ekCmn, kMaskLength);
    p_edFmtX->setProperty("Tag", 0);
    p_edFmtZ->setProperty("Tag", 1);
    p_edFmtV->setProperty("Tag", 2);
    // The same default T and V masks SetProject puts back for a new project.
    p_edFmtT->SetText("99.999");
    p_edFmtV->SetText("9999.99");
    for (auto [label, edit] : {std::pair{"X", p_edFmtX}, std::pair{"Z", p_edFmtZ},
                               std::pair{"T", p_edFmtT}, std::pair{"V", p_edFmtV}}) {
        // Each mask edit drops keys MaskKeyAllowed refuses, the same way the name edit drops
        // spaces.
        edit->OnKeyPress = [](char& key) {
            if (!MaskKeyAllowed(key))
                key = 0;
        };
        fmtRow->addWidget(new QLabel(QString::fromLatin1(label), p_gbFmt));
        fmtRow->addWidget(edit);
    }
    p_gbBounds = new QGroupBox(QStringLiteral("Model Rectangle and Velocity  Bounds"), p_pgValue);
    auto* bounds = new QGridLayout(p_gbBounds);
    p_edXL = MakeEdit(p_gbBounds, ekFloat, kBoundLength);
    p_edXR = MakeEdit(p_gbBounds, ekFloat, kBoundLength);
    p_edZT = MakeEdit(p_gbBounds, ekFloat, kBoundLength);
    p_edZB = MakeEdit(p_gbBounds, ekFloat, kBoundLength);
    p_edVL = MakeEdit(p_gbBounds, ekUFloat, kBoundLength);
    p_edVU = MakeEdit(p_gbBounds, ekUFloat, kBoundLength);
    p_edXR->setProperty("Tag", 1);
    p_edZB->setProperty("Tag", 2);
    p_edVU->setProperty("Tag", 3);
    const std::array<std::pair<const char*, TSEdit*>, 6> boundEdits = {
        std::pair{"Xmin", p_edXL}, std::pair{"Xmax", p_edXR}, std::pair{"Zmax", p_edZT},
        std::pair{"Zmin", p_edZB}, std::pair{"Vmin", p_edVL}, std::pair{"Vmax", p_edVU}};
    for (std::size_t i = 0; i < boundEdits.size(); ++i) {
        // Six edits fill a three-row grid, two pairs per row; for example i = 3 (Zmin) goes to row
        // 1 with its label in column 2 and its edit in column 3.
        bounds->addWidget(new QLabel(QString::fromLatin1(boundEdits[i].first), p_gbBounds),
                          static_cast<int>(i / 2), static_cast<int>(i % 2) * 2);
        bounds->addWidget(boundEdits[i].second, static_cast<int>(i / 2),
                          static_cast<int>(i % 2) * 2 + 1);
    }
    // The rectangle edits only show the model's rectangle; just the velocity bounds can be typed.
    for (TSEdit* fixed : {p_edXL, p_edXR, p_edZT, p_edZB})
        fixed->setEnabled(false);
    p_gbRes = new QGroupBox(QStringLiteral("Physical Resolution"), p_pgValue);
    auto* res = new QGridLayout(p_gbRes);
    p_labXResC = new QLabel(p_gbRes);
    p_labZResC = new QLabel(p_gbRes);
    p_labXResM = new QLabel(p_gbRes);
    p_labZResM = new QLabel(p_gbRes);
    p_tbarXPR = new QSlider(Qt::Horizontal, p_gbRes);
    p_tbarZPR = new QSlider(Qt::Horizontal, p_gbRes);
    int row = 0;
    for (auto [axis, c, bar, m] : {std::tuple{"X", p_labXResC, p_tbarXPR, p_labXResM},
                                   std::tuple{"Z", p_labZResC, p_tbarZPR, p_labZResM}}) {
        c->setToolTip(QStringLiteral("Computational resolution"));
        // A placeholder range; SetupSliders sets the real one once resolutions are known.
        bar->setRange(0, 1);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setMinimumWidth(160);
        res->addWidget(new QLabel(QString::fromLatin1(axis), p_gbRes), row, 0);
        res->addWidget(c, row, 1);
        res->addWidget(bar, row, 2);
        res->addWidget(m, row, 3);
        ++row;
    }
    res->setColumnStretch(2, 1);
    values->addWidget(p_gbFmt);
    values->addWidget(p_gbBounds);
    values->addWidget(p_gbRes);
    values->addStretch(1);

    p_pcMain->addTab(p_pgOpts, QStringLiteral("Options"));
    p_pcMain->addTab(p_pgFold, QStringLiteral("Folders"));
    p_pcMain->addTab(p_pgModel, QStringLiteral("Model"));
    p_pcMain->addTab(p_pgValue, QStringLiteral("Values"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    p_bnOk = new QPushButton(QStringLiteral("OK"), this);
    p_bnHelp = new QPushButton(QStringLiteral("Help"), this);
    buttons->addWidget(p_bnOk);
    buttons->addWidget(p_bnHelp);
    root->addLayout(buttons);
    // Title, filter and remembered start folder for the Vorlen project file box; p_bnDProjClick
    // updates the folder after each pick.
    p_opnDlg = {"Select *.ppj file in Vorlen1 Project Folder", "Vorlen1 Project File|qvvorlen*.ppj",
                ""};

    // All six options go through OptionClicked, which keeps the three groups consistent with each
    // other.
    for (QRadioButton* b : {p_rbn2Dp, p_rbnOther, p_rbnTomo, p_rbnLMS, p_rbnVorlen, p_rbnASCII})
        connect(b, &QRadioButton::clicked, this, [this, b] { OptionClicked(b); });
    connect(p_pcMain, &QTabWidget::currentChanged, this, [this](int to) { PageChanging(to); });
    connect(p_cbImpex, &QComboBox::activated, this, [this] { p_cbImpexChange(); });
    connect(p_bnImpex, &QPushButton::clicked, this, [this] { p_bnImpexClick(); });
    connect(p_cbDProj, &QComboBox::activated, this, [this] { p_cbDProjChange(); });
    connect(p_bnDProj, &QPushButton::clicked, this, [this] { p_bnDProjClick(); });
    connect(p_cbMethod, &QComboBox::activated, this, [this] { p_cbMethodChange(); });
    connect(p_bnModel, &QPushButton::clicked, this, [this] { p_bnModelClick(); });
    connect(p_tbarXPR, &QSlider::valueChanged, this, [this] { TrackBarChange(0); });
    connect(p_tbarZPR, &QSlider::valueChanged, this, [this] { TrackBarChange(1); });
    connect(p_bnOk, &QPushButton::clicked, this, [this] { p_bnOkClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] {
        // The help topic follows the shown page; the index is valid only while the tab widget has
        // exactly four pages.
        S2_DisplayHelpTopic(0, S2_GetConHelpType(),
                            kPageHelp[static_cast<std::size_t>(p_pcMain->currentIndex())]);
    });
    // These edits are watched for focus-out, where FormatExit or BoundExit check and reformat
    // them; the name edit is watched for key releases.
    for (TSEdit* e : {p_edFmtX, p_edFmtZ, p_edFmtV, p_edVL, p_edVU})
        e->installEventFilter(this);
    p_edXProj->installEventFilter(this);
}

// ---- Controls ----

void TInvProjDlg::UpdateControls()
{
    // Options, project name and model method can be changed only for a new project.
    for (QWidget* w : {static_cast<QWidget*>(p_gbData), static_cast<QWidget*>(p_gbKind),
                       static_cast<QWidget*>(p_gbSource), static_cast<QWidget*>(p_gbProj),
                       static_cast<QWidget*>(p_cbMethod)})
        w->setEnabled(new_);
    // Layered-model study and Vorlen data only for 2D profiling surveys.
    p_rbnLMS->setEnabled(p_rbn2Dp->isChecked());
    // Vorlen data, like layered study, need 2D profiling.
    p_rbnVorlen->setEnabled(p_rbn2Dp->isChecked());
    const bool vorlen = p_rbnVorlen->isChecked();
    p_labDProj->setEnabled(vorlen);
    p_labLAM->setEnabled(vorlen);
    // An open project keeps its Vorlen source: only a new one may pick another.
    p_cbDProj->setEnabled(vorlen && new_);
    const QColor face = palette().color(QPalette::Button);
    SetBackground(p_edLAM, vorlen ? ColorOf(kVorlenBackground) : face);
    SetBackground(p_cbDProj, vorlen ? ColorOf(kVorlenBackground) : face);
    p_bnDProj->setEnabled(new_ && vorlen);
    // The arrow points to the still-empty Vorlen folder box.
    p_imgArrow->setVisible(vorlen && p_cbDProj->currentIndex() < 0);
    // An open project that is not editable keeps its folders, masks, velocity bounds and
    // resolution.
    for (QWidget* w : {static_cast<QWidget*>(p_cbImpex), static_cast<QWidget*>(p_bnImpex),
                       static_cast<QWidget*>(p_gbFmt), static_cast<QWidget*>(p_edVL),
                       static_cast<QWidget*>(p_edVU), static_cast<QWidget*>(p_gbRes)})
        w->setEnabled(editable_);
    // The bounds can be shown only through masks, so the group waits for all four.
    p_gbBounds->setEnabled(!p_edFmtX->IsEditEmpty() && !p_edFmtZ->IsEditEmpty() &&
                           !p_edFmtT->IsEditEmpty() && !p_edFmtV->IsEditEmpty());
    p_bnModel->setEnabled(new_ && p_cbMethod->currentIndex() >= 0);
}

void TInvProjDlg::OptionClicked(QRadioButton* button)
{
    // Choosing a kind of data resets the kind of processing to the one that fits: layered study
    // for profiling, tomography otherwise.
    if (button == p_rbn2Dp) {
        p_rbnLMS->setChecked(true);
    } else if (button == p_rbnOther) {
        p_rbnTomo->setChecked(true);
        // Vorlen data come from 2D profiling only: the source falls back to the files.
        if (p_rbnVorlen->isChecked()) {
            p_rbnASCII->setChecked(true);
            button = p_rbnASCII;
        }
    }
    if (button == p_rbnASCII) {
        // Leaving Vorlen for ASCII forgets the Vorlen folder and map so no stale pick reaches OK.
        p_cbDProj->setCurrentIndex(-1);
        p_cbDProj->setToolTip(QString());
        p_edLAM->clear();
    }
    // Every option click resets the scale; p_cbDProjChange reads it again from the map when one is
    // picked.
    scale_ = FPoint(1.0f, 1.0f);
    UpdateControls();
}

// ---- Pages ----

bool TInvProjDlg::FoldersGiven() const
{
    // The name and import/export folder are always needed; a Vorlen source also needs its project
    // folder and a picked map.
    return !p_edXProj->IsEditEmpty() && p_cbImpex->currentIndex() >= 0 &&
           (!p_rbnVorlen->isChecked() ||
            (p_cbDProj->currentIndex() >= 0 && !p_edLAM->text().isEmpty()));
}

void TInvProjDlg::PageChanging(int to)
{
    // A switch made by the code itself is taken as it comes, without checks.
    if (loading_) {
        shownPage_ = to;
        return;
    }
    int fallback = -1;
    // Folders come first, then for a new project a built model; moving to Values with no folders
    // lands on Folders, and with folders but no model lands on Model.
    if ((to == ppModel || to == ppValues) && !FoldersGiven())
        fallback = ppFolders;
    else if (to == ppValues && new_ && modelMethod_ < 0)
        fallback = ppModel;
    if (fallback >= 0) {
        qvos::Beep();
        // setCurrentIndex fires currentChanged again, so loading_ keeps that nested call from
        // running the checks a second time.
        loading_ = true;
        p_pcMain->setCurrentIndex(fallback);
        loading_ = false;
        to = fallback;
    }
    shownPage_ = to;
    // Without Vorlen the name is typed by hand, so the focus goes to it.
    if (to == ppFolders && new_ && !p_rbnVorlen->isChecked())
        p_edXProj->setFocus(Qt::OtherFocusReason);
}

bool TInvProjDlg::ShowPage(int page)
{
    // Returns false when PageChanging sent the user to another page instead.
    p_pcMain->setCurrentIndex(page);
    return p_pcMain->currentIndex() == page;
}

// ---- Folders ----

std::string TInvProjDlg::ImpexFolder() const
{
    // Text alone is not a choice: with no selected item the folder is empty.
    return p_cbImpex->currentIndex() >= 0 ? S(p_cbImpex->currentText()) : std::string();
}

std::string TInvProjDlg::VorlenFolder() const
{
    return p_cbDProj->currentIndex() >= 0 ? S(p_cbDProj->currentText()) : std::string();
}

void TInvProjDlg::LoadFolderLists(const std::string& impex, const std::string& vorlen)
{
    // Refills a combo from its saved list file and selects the project's folder when there is one.
    const auto fill = [](QComboBox* combo, const std::string& listFile,
                         const std::string& current) {
        combo->clear();
        for (const std::string& f : LoadFolderList(listFile, !current.empty()))
            combo->addItem(Q(f));
        // With no folder of its own the combo starts with nothing selected, so FoldersGiven fails
        // until the user picks one.
        if (current.empty())
            combo->setCurrentIndex(-1);
        else
            CB_SetComboTo(combo, current, true, true);
        // The tooltip shows the full path, which a narrow combo may cut.
        combo->setToolTip(Q(current));
    };
    fill(p_cbImpex, S2_GetImpexDirListFile(), impex);
    fill(p_cbDProj, S2_GetVorlenDirListFile(), vorlen);
}

void TInvProjDlg::SaveFolderLists()
{
    std::string error;
    // The Vorlen list is not tried when the first save fails; one box reports the first error met.
    if (!SaveFolderList(S2_GetImpexDirListFile(), Items(p_cbImpex), &error) ||
        !SaveFolderList(S2_GetVorlenDirListFile(), Items(p_cbDProj), &error))
        MesBoxC(0, 0, "Folder list cannot be saved.\n" + error, "");
}

void TInvProjDlg::p_cbImpexChange()
{
    const std::string folder = ImpexFolder();
    std::error_code ec;
    // A listed folder that no longer exists is dropped from the list and the selection left empty.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        MesBoxC(1, 0, kNoFolder, "");
        p_cbImpex->removeItem(p_cbImpex->currentIndex());
        p_cbImpex->setCurrentIndex(-1);
        p_cbImpex->setToolTip(QString());
    } else {
        p_cbImpex->setToolTip(Q(folder));
    }
    UpdateControls();
}

void TInvProjDlg::p_bnImpexClick()
{
    // Browsing starts in the current folder or the home folder; an empty answer means the user
    // cancelled.
    const std::string chosen = FB_GetDirectory95E(0, StartFolder(ImpexFolder()), "");
    if (chosen.empty())
        return;
    SelectOrInsertTop(p_cbImpex, chosen);
    p_cbImpex->setToolTip(Q(chosen));
    UpdateControls();
}

void TInvProjDlg::p_bnDProjClick()
{
    const std::string current = VorlenFolder();
    // With no Vorlen folder selected the box opens in the folder of the last file picked here.
    const std::string start = StartFolder(current.empty() ? p_opnDlg.InitialDir : current);
    const auto chosen = qvos::AskPath("open", p_opnDlg.Title, start, p_opnDlg.Filter);
    if (!chosen || chosen->empty())
        return;
    // The name is compared in lower case, so any spelling of the Vorlen2 project file is refused.
    if (qvos::ToLowerAscii(fs::path(*chosen).filename().string()) == "qvvorlen2.ppj") {
        MesBoxC(1, 0, kVorlen2, "");
        return;
    }
    // The folder holding the .ppj file is the Vorlen project folder that gets listed.
    const std::string folder = ParentOf(*chosen);
    p_opnDlg.InitialDir = folder;
    SelectOrInsertTop(p_cbDProj, folder);
    // Picking the folder runs straight on to picking its map.
    p_cbDProjChange();
}

void TInvProjDlg::ProjectNameCleared()
{
    // Clears the name, map and Vorlen folder together, so none is left from a failed pick.
    p_edXProj->clear();
    p_edLAM->clear();
    p_cbDProj->setCurrentIndex(-1);
}

void TInvProjDlg::p_cbDProjChange()
{
    const std::string vorlen = VorlenFolder();
    // The map is cleared first, so a cancelled or failed pick ends in ProjectNameCleared.
    p_edLAM->clear();
    if (!vorlen.empty()) {
        TLAMDlg lam(this);
        W_PosCreatedForm(this, &lam, qvbase::kCentreOffset, qvbase::kCentreOffset);
        // A false SetProject has shown its own box and the dialog is never opened.
        if (lam.SetProject(vorlen) && lam.exec() == QDialog::Accepted)
            p_edLAM->setText(Q(lam.Picked()));
    }
    if (p_edLAM->text().isEmpty()) {
        ProjectNameCleared();
    } else {
        // The name comes from the folder's last component, cut to 20 characters; a 25-character
        // folder name keeps its first 20.
        p_edXProj->SetText(LastComponent(vorlen).substr(0, kNameLength));
        const auto scale = LAM_ReadScale(LAM_MapFolder(vorlen, S(p_edLAM->text())));
        // A map without a readable scale cannot be used; the box is shown and the pick undone.
        if (!scale) {
            MesBoxC(0, 0, kBadLam, "");
            ProjectNameCleared();
        } else {
            scale_ = *scale;
        }
    }
    // The tooltip is set after a possible clear, so it is empty when nothing stays selected.
    p_cbDProj->setToolTip(Q(VorlenFolder()));
    UpdateControls();
}

// ---- Model ----

void TInvProjDlg::p_cbMethodChange()
{
    // Choosing another method drops the built model; choosing the one already built keeps it.
    if (p_cbMethod->currentIndex() != modelMethod_)
        modelMethod_ = -1;
    UpdateControls();
}

std::string TInvProjDlg::AskFile(const char* title, const char* filter, std::string& folder)
{
    // Each method keeps its own folder; before its first pick it starts in the import/export
    // folder, then the home folder.
    const std::string start = StartFolder(folder.empty() ? ImpexFolder() : folder);
    const auto chosen = qvos::AskPath("open", title, start, filter);
    if (!chosen || chosen->empty())
        return {};
    // The remembered folder changes only when a file is picked.
    folder = ParentOf(*chosen);
    return *chosen;
}

std::optional<TPrimaryModel> TInvProjDlg::RunMethod(int method)
{
    // Every method stores its model table in the project temporary folder.
    const std::string temp = S2_GetProjTempDir();
    std::unique_ptr<TDefineModelDlg> params;
    // Methods 0 to 2 have a parameter dialog; method 3 (VFT) has none and its model comes only
    // from the file.
    if (method == 0)
        params = std::make_unique<TDefineModelDlg>(this);
    else if (method == 1)
        params = std::make_unique<TDefineVCModelDlg>(this);
    else if (method == 2)
        params = std::make_unique<TDefineMGModelDlg>(this);
    TIniModel ini;
    if (params) {
        params->adjustSize();
        W_PosCreatedForm(this, params.get(), qvbase::kCentreOffset, qvbase::kCentreOffset);
        // Cancelling parameters is no error: no box, no model.
        if (params->exec() != QDialog::Accepted)
            return std::nullopt;
        params->GetIniModel(ini);
    }
    TPrimaryModel model;
    TModelOutcome outcome;
    if (method == 0) {
        outcome = BuildCornerModel(ini, temp, model);
    } else if (method == 1) {
        const std::string file =
            AskFile("Find VC File to Import", "VC Files (*.vc)|*.vc", vcFolder_);
        if (file.empty())
            return std::nullopt;
        outcome = BuildVCModel(ini, file, temp, model);
    } else if (method == 2) {
        const std::string file =
            AskFile("Find MG File to Import", "MG Files (*.mg)|*.mg", mgFolder_);
        if (file.empty())
            return std::nullopt;
        TMGWireframe wire;
        // The check pass grows ini.Nz by the wireframe's base curves, and the build pass needs
        // that same grown model.
        outcome = MG_CheckWireframe(file, ini, wire);
        if (outcome.Ok)
            outcome = BuildMGModel(ini, wire, file, temp, model);
    } else if (method == 3) {
        const std::string file =
            AskFile("Find VFT File to Import", "VFT Files (*.vft)|*.vft", vftFolder_);
        if (file.empty())
            return std::nullopt;
        outcome = ImportVFTModel(file, temp, model);
    } else {
        return std::nullopt;
    }
    if (!outcome.Ok) {
        // An empty message means the failure's box has been shown already.
        if (!outcome.Message.empty())
            MesBoxC(0, 0, outcome.Message, "");
        return std::nullopt;
    }
    return model;
}

void TInvProjDlg::p_bnModelClick()
{
    const int method = p_cbMethod->currentIndex();
    if (!new_ || method < 0)
        return;
    const std::string temp = S2_GetProjTempDir();
    std::string reason;
    // The temporary model storage is made before any method runs; a failure stops here with the
    // reason, when given, on a second line.
    if (!S2_CreateModel(temp, false, &reason)) {
        MesBoxC(0, 0, reason.empty() ? kNoStorage : std::string(kNoStorage) + "\n" + reason, "");
        return;
    }
    // Cleared before running, so a failed or cancelled method leaves no model and Values stays
    // closed for a new project.
    modelMethod_ = -1;
    const auto model = RunMethod(method);
    if (!model) {
        UpdateControls();
        return;
    }
    modelMethod_ = static_cast<std::int8_t>(method);
    rect_ = model->Rect;
    velBounds_ = model->VelBounds;
    source_ = model->Source;
    // Each axis takes its resolutions from the rectangle's extent and the model's smallest node
    // spacing; the corner model on 0..1000 by -500..0 with m 3 and n 4 gives spacings 200 and 125.
    axes_[0] = ResolutionAfterModel(rect_.Width(), model->MinDistance.x);
    axes_[1] = ResolutionAfterModel(rect_.Height(), model->MinDistance.y);
    compRes_ = FPoint(static_cast<float>(axes_[0].C), static_cast<float>(axes_[1].C));
    maxRes_ = FPoint(static_cast<float>(axes_[0].M), static_cast<float>(axes_[1].M));
    physRes_ = FPoint(static_cast<float>(axes_[0].R), static_cast<float>(axes_[1].R));
    // Sliders first, since their TrackBarChange sets the X and Z masks that ShowBounds then uses.
    SetupSliders();
    ShowBounds('X');
    ShowBounds('Z');
    ShowBounds('V');
    UpdateControls();
    MesBoxC(1, 0, kModelStored, "");
    // Goes through ShowPage, so PageChanging's checks still apply after the delay.
    QTimer::singleShot(kValuesDelayMs, this, [this] { ShowPage(ppValues); });
}

// ---- Values ----

TSEdit* TInvProjDlg::MaskEdit(char letter) const
{
    // Any letter other than X, Z or T selects the velocity mask.
    switch (letter) {
    case 'X':
        return p_edFmtX;
    case 'Z':
        return p_edFmtZ;
    case 'T':
        return p_edFmtT;
    default:
        return p_edFmtV;
    }
}

void TInvProjDlg::ShowBounds(char letter)
{
    const std::string mask = MaskEdit(letter)->Text();
    const auto show = [&mask](TSEdit* edit, double value) {
        // An empty mask shows an empty field instead of an unformatted number.
        edit->SetText(mask.empty() ? std::string() : MaskText(value, mask));
    };
    if (letter == 'X') {
        show(p_edXL, rect_.left);
        show(p_edXR, rect_.right);
    } else if (letter == 'Z') {
        show(p_edZT, rect_.top);
        show(p_edZB, rect_.bottom);
    } else if (letter == 'V') {
        show(p_edVL, velBounds_.x);
        show(p_edVU, velBounds_.y);
    }
}

bool TInvProjDlg::FormatExit(TSEdit* edit)
{
    // Anything not the X or Z edit is handled as the velocity mask.
    const char letter = edit == p_edFmtX ? 'X' : edit == p_edFmtZ ? 'Z' : 'V';
    const bool axis = letter != 'V';
    const double res = letter == 'X' ? physRes_.x : physRes_.y;
    const double a = letter == 'X' ? rect_.left : rect_.top;
    const double b = letter == 'X' ? rect_.right : rect_.bottom;
    // The velocity mask is checked as no axis, so the resolution and ends read from Z do not
    // govern it.
    const std::string fault = CheckAxisMask(edit->Text(), axis, res, a, b);
    if (!fault.empty()) {
        MesBoxC(0, 0, fault, "");
        // On a fault the focus goes back to the mask, so the user cannot leave it while it is
        // wrong.
        edit->setFocus(Qt::OtherFocusReason);
        UpdateControls();
        return false;
    }
    ShowBounds(letter);
    UpdateControls();
    return true;
}

void TInvProjDlg::BoundExit(TSEdit* edit)
{
    // An empty bound is left for CheckProjectOk to judge.
    if (edit->IsEditEmpty())
        return;
    const std::string mask = p_edFmtV->Text();
    const auto v = qvos::ParseDouble(qvos::Trim(edit->Text()));
    // An open project with no velocity mask clears the typed bound; with a mask a parsable value
    // is rewritten through it, and text that does not parse stays as typed.
    if (mask.empty() && !new_)
        edit->clear();
    else if (v && !mask.empty())
        edit->SetText(MaskText(*v, mask));
}

void TInvProjDlg::SetupSliders()
{
    const std::array<QSlider*, 2> bars = {p_tbarXPR, p_tbarZPR};
    const std::array<QLabel*, 2> resLabels = {p_labXResC, p_labZResC};
    const std::array<QLabel*, 2> maxLabels = {p_labXResM, p_labZResM};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const TSliderSetup s = SetupSlider(axes_[i]);
        resLabels[i]->setText(Q(s.ResLabel));
        maxLabels[i]->setText(Q(s.MaxLabel));
        // Signals are off so setting the range and value does not call TrackBarChange on half-set
        // state; it is called once below instead.
        bars[i]->blockSignals(true);
        bars[i]->setRange(0, s.Max);
        bars[i]->setValue(s.Position);
        bars[i]->blockSignals(false);
        bars[i]->setEnabled(s.Enabled);
        TrackBarChange(static_cast<int>(i));
    }
}

void TInvProjDlg::TrackBarChange(int axis)
{
    QSlider* bar = axis == 0 ? p_tbarXPR : p_tbarZPR;
    TResolutionAxis& a = axes_[static_cast<std::size_t>(axis)];
    // The slider position, read against its own maximum, picks the physical resolution.
    a.R = SliderResolution(a, bar->value(), bar->maximum());
    bar->setToolTip(Q(fmt::format("R = {:.6g}", a.R)));
    if (axis == 0)
        physRes_.x = static_cast<float>(a.R);
    else
        physRes_.y = static_cast<float>(a.R);
    // Only a new project's X and Z masks follow the resolution's decimals; an open project keeps
    // the masks it has.
    if (new_) {
        const char letter = axis == 0 ? 'X' : 'Z';
        MaskEdit(letter)->SetText(FM_GetFloatMask(kMaskLength, ResolutionDecimals(a.R)));
        ShowBounds(letter);
        UpdateControls();
    }
}

bool TInvProjDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving a field for another window (a box, another program) is no exit from it.
    if (e->type() == QEvent::FocusOut && !leaving_) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            leaving_ = true;
            if (watched == p_edFmtX || watched == p_edFmtZ || watched == p_edFmtV)
                FormatExit(static_cast<TSEdit*>(watched));
            else if (watched == p_edVL || watched == p_edVU)
                BoundExit(static_cast<TSEdit*>(watched));
            leaving_ = false;
        }
    }
    // Typing the name can change FoldersGiven, so controls are updated on each key.
    if (e->type() == QEvent::KeyRelease && watched == p_edXProj)
        UpdateControls();
    return QDialog::eventFilter(watched, e);
}

// ---- OK ----

void TInvProjDlg::p_bnOkClick()
{
    TProjectOkInput in;
    in.NewProject = new_;
    in.Vorlen = p_rbnVorlen->isChecked();
    in.Name = p_edXProj->Text();
    in.Impex = ImpexFolder();
    in.VorlenProject = VorlenFolder();
    in.Lam = S(p_edLAM->text());
    in.ModelBuilt = modelMethod_ >= 0;
    in.Masks = {p_edFmtX->Text(), p_edFmtZ->Text(), p_edFmtT->Text(), p_edFmtV->Text()};
    in.WorkFolder = workFolder_;
    in.Vmin = p_edVL->Text();
    in.Vmax = p_edVU->Text();
    in.Known = velBounds_;
    // The checks run on a snapshot, so the dialog is unchanged when they fail.
    const TProjectOkFault fault = CheckProjectOk(in);
    if (!fault.Ok()) {
        MesBoxC(0, 0, fault.Message, "");
        // The jump to the fault's page bypasses PageChanging, which could otherwise send the user
        // elsewhere.
        loading_ = true;
        p_pcMain->setCurrentIndex(fault.Page);
        loading_ = false;
        return;
    }
    // The folder lists are written only when OK succeeds.
    SaveFolderLists();
    accept();
}

// ---- The project ----

void TInvProjDlg::SetProject(bool editable, const TCQV2Project& project,
                             const std::string& workFolder)
{
    // The controls are filled under loading_, so the page switches made here skip PageChanging's
    // checks.
    loading_ = true;
    workFolder_ = workFolder;
    // A non-empty work folder is what marks a new project, and a new project is always editable.
    new_ = !workFolder.empty();
    editable_ = new_ || editable;
    modelMethod_ = -1;
    if (new_) {
        LoadFolderLists({}, {});
        p_edFmtX->clear();
        p_edFmtZ->clear();
        p_edFmtT->SetText("99.999");
        p_edFmtV->SetText("9999.99");
        p_cbMethod->setCurrentIndex(-1);
    } else {
        rect_ = project.ModelRect;
        velBounds_ = project.VelBounds;
        physRes_ = project.Resolution;
        compRes_ = project.GetCompuRes();
        maxRes_ = project.Resolution;
        modelMethod_ = project.Model;
        p_rbn2Dp->setChecked(project.Is2DProfiling());
        p_rbnOther->setChecked(!project.Is2DProfiling());
        p_rbnTomo->setChecked(project.IsFAProblem());
        p_rbnLMS->setChecked(!project.IsFAProblem());
        p_rbnVorlen->setChecked(project.AreDataFromVorlen());
        p_rbnASCII->setChecked(!project.AreDataFromVorlen());
        p_edXProj->SetText(project.GetQV2ProjName());
        // The map path lies two levels below the Vorlen project folder: ParentOf twice on
        // "/p/maps/line" gives "/p".
        const std::string vorlen =
            project.VorlenIMap.empty() ? std::string() : ParentOf(ParentOf(project.VorlenIMap));
        LoadFolderLists(project.Impex, vorlen);
        p_edLAM->setText(Q(LastComponent(project.VorlenIMap)));
        // A stored method outside the combo's range shows no method.
        p_cbMethod->setCurrentIndex(
            project.Model >= 0 && project.Model < p_cbMethod->count() ? project.Model : -1);
        p_edFmtX->SetText(project.GetVarMask('X'));
        p_edFmtZ->SetText(project.GetVarMask('Z'));
        p_edFmtT->SetText(project.GetVarMask('T'));
        p_edFmtV->SetText(project.GetVarMask('V'));
        p_edXL->SetText(project.GetVarStr(rect_.left, 'X'));
        p_edXR->SetText(project.GetVarStr(rect_.right, 'X'));
        p_edZT->SetText(project.GetVarStr(rect_.top, 'Z'));
        p_edZB->SetText(project.GetVarStr(rect_.bottom, 'Z'));
        p_edVL->SetText(project.GetVarStr(velBounds_.x, 'V'));
        p_edVU->SetText(project.GetVarStr(velBounds_.y, 'V'));
        scale_ = project.Scale;
        // The sliders start from the project's stored resolutions.
        axes_[0] = {compRes_.x, maxRes_.x, physRes_.x};
        axes_[1] = {compRes_.y, maxRes_.y, physRes_.y};
        SetupSliders();
    }
    // The dialog always opens on Options, with shownPage_ in step.
    p_pcMain->setCurrentIndex(ppOptions);
    shownPage_ = ppOptions;
    loading_ = false;
    UpdateControls();
}

namespace
{

float BoundValue(const TSEdit* edit, float fallback)
{
    // A bound that does not parse falls back to the known value, so an empty or bad field never
    // reaches the project.
    const auto v = qvos::ParseFloat(qvos::Trim(edit->Text()));
    return v ? *v : fallback;
}

} // namespace

void TInvProjDlg::FillProject(TCQV2Project& p) const
{
    // Model, folder, source and rectangle are set only for a new project; an open project keeps
    // its own.
    if (new_) {
        p.Model = modelMethod_;
        // The project folder is the work folder joined with the typed name.
        p.ProjectDir = qvos::JoinPath(workFolder_, p_edXProj->Text());
        // The model's source file is quoted as an argument; a corner model has none.
        p.Source = source_.empty() ? std::string() : qvos::QuoteArgument(source_);
        p.ModelRect = BCFRect(BoundValue(p_edXL, rect_.left), BoundValue(p_edZT, rect_.top),
                              BoundValue(p_edXR, rect_.right), BoundValue(p_edZB, rect_.bottom));
    }
    p.Impex = ImpexFolder();
    for (const char letter : {'X', 'Z', 'T', 'V'})
        p.SetVarFormat(letter, MaskFormat(MaskEdit(letter)->Text()));
    p.VelBounds = FPoint(BoundValue(p_edVL, velBounds_.x), BoundValue(p_edVU, velBounds_.y));
    // The resolution saved is the physical one the sliders last gave.
    p.Resolution = FPoint(static_cast<float>(axes_[0].R), static_cast<float>(axes_[1].R));
}

void TInvProjDlg::GetProject(TCQV2Project& project)
{
    if (new_) {
        project.Set2DProfiling(p_rbn2Dp->isChecked());
        // Only a new project takes its kind, data source and map from the dialog.
        project.Kind = p_rbnTomo->isChecked() ? pkFATomography : pkRZStudy;
        project.SetVorlen(p_rbnVorlen->isChecked());
        if (!p_edLAM->text().isEmpty())
            project.VorlenIMap = LAM_MapFolder(VorlenFolder(), S(p_edLAM->text()));
        project.Scale = scale_;
    }
    FillProject(project);
}

// ---- TModProjDlg ----

TModProjDlg::TModProjDlg(QWidget* parent) : TInvProjDlg(parent)
{
    setWindowTitle(QStringLiteral("Modeling Project Properties"));
    // Modeling projects have no options page or Vorlen source, so both are hidden and the dialog
    // opens on Folders.
    p_pcMain->setCurrentIndex(ppFolders);
    p_pcMain->setTabVisible(ppOptions, false);
    p_gbDProj->hide();
}

void TModProjDlg::UpdateControls()
{
    // Forces the ASCII source before the base update, so Vorlen-only controls always stay
    // disabled.
    p_rbnVorlen->setChecked(false);
    p_rbnASCII->setChecked(true);
    TInvProjDlg::UpdateControls();
    // The base update may show the arrow for an empty Vorlen folder; here it is always hidden.
    p_imgArrow->hide();
}

void TModProjDlg::SetProject(bool editable, const TCQV2Project& project,
                             const std::string& workFolder)
{
    TInvProjDlg::SetProject(editable, project, workFolder);
    // The base opened the hidden Options page, so Folders is set instead, under loading_ to skip
    // the page checks.
    loading_ = true;
    p_pcMain->setCurrentIndex(ppFolders);
    shownPage_ = ppFolders;
    loading_ = false;
    if (new_)
        p_edXProj->setFocus(Qt::OtherFocusReason);
}

void TModProjDlg::GetProject(TCQV2Project& project)
{
    // Only the 2D profiling flag is taken from the options here; kind and data source stay as the
    // project had them.
    if (new_)
        project.Set2DProfiling(p_rbn2Dp->isChecked());
    FillProject(project);
}

bool DisplayProjectProprties(QWidget* owner, TCQV2Project& project, bool editable,
                             const std::string& workFolder)
{
    std::unique_ptr<TInvProjDlg> dialog;
    // A modeling project gets the modeling dialog and the two inversion kinds get the inversion
    // dialog; any other kind returns false without a dialog.
    if (project.Kind == pkModelling)
        dialog = std::make_unique<TModProjDlg>(owner);
    else if (project.Kind == pkFATomography || project.Kind == pkRZStudy)
        dialog = std::make_unique<TInvProjDlg>(owner);
    else
        return false;
    dialog->SetProject(editable, project, workFolder);
    dialog->adjustSize();
    W_PosCreatedForm(owner, dialog.get(), 150, 150);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // The project changes only when the dialog is accepted.
    dialog->GetProject(project);
    return true;
}
