// The suite's shared names: shared-block names, sub-folders, file names, node captions and
// prefixes, and table names. Programs use these constants and never spell the names
// themselves. A leading backslash marks a name to be joined to a folder (qvos::JoinPath).
#pragma once

namespace SharedNames
{

// Shared-memory blocks.
constexpr char kProjMngrHandleBlock[] = "QuorvelRZ2ProjMngrHandle";
constexpr char kHtmlHelpFlagBlock[] = "QuorvelRZ2HtmlHelpFlag";
constexpr char kSelkWinHandleBlock[] = "QV2_SELK_WinHandleFile";
constexpr char kTrobeWinHandleBlock[] = "QV2_TROBE_WinHandleFile";
constexpr char kBromWinHandleBlock[] = "QV2_BROM_WinHandleFile";
constexpr char kWrennWinHandleBlock[] = "QV2_WRENN_WinHandleFile";

// Folders below the installation root and the application-data folder.
constexpr char kDbDir[] = "\\Db";
constexpr char kCtrlDir[] = "\\Ctrl";
constexpr char kMiscDir[] = "\\Misc";
constexpr char kUsrtDir[] = "\\USRT";
constexpr char kProjDir[] = "\\Proj";
constexpr char kHelpDir[] = "\\Help";
constexpr char kHelpMask[] = "\\Help\\*.chm";
constexpr char kManDir[] = "\\Man";
constexpr char kManMask[] = "\\Man\\*.chm";
constexpr char kBdePrivateDir[] = "\\BdePrivate";

// Node captions (display texts) and node folder-name prefixes (lower case).
constexpr char kModelCaption[] = "Model ";
constexpr char kObservationsCaption[] = "Observations ";
constexpr char kFpCaption[] = "FP ";
constexpr char kIpCaption[] = "IP ";
constexpr char kModelPrefix[] = "model ";
constexpr char kObservationsPrefix[] = "observations ";
constexpr char kFpPrefix[] = "fp ";
constexpr char kIpPrefix[] = "ip ";
constexpr char kForwardProblemCaption[] = "Forward Problem ";
constexpr char kTomographyInversionCaption[] = "Tomography Inversion ";

constexpr char kSaveDataError[] = "Error saving program's data. Probably, access rights violation.";

// Documents, settings, lists, logs and project files.
constexpr char kHelpFileRu[] = "\\Help\\QuorvelRZ20r.chm";
constexpr char kHelpFileEn[] = "\\Help\\QuorvelRZ20e.chm";
constexpr char kReadmeMask[] = "\\Readme*.rtf";
constexpr char kProcTreeFile[] = "\\proctree.tv";
constexpr char kHorizonListFile[] = "\\model2.qhz";
constexpr char kHorizonListBackupFile[] = "\\model2.bkh";
constexpr char kCommonSettingsFile[] = "\\common2.set";
constexpr char kLocalSettingsFile[] = "\\local2.set";
constexpr char kNazliLogFile[] = "\\log.nazli";
constexpr char kFennoLogFile[] = "\\log.fenno";
constexpr char kSpectrumFile[] = "\\spectrum.cs";
constexpr char kProjectFileMod[] = "\\qv2pj.mod";
constexpr char kProjectFileIfa[] = "\\qv2pj.ifa";
constexpr char kProjectFileIrz[] = "\\qv2pj.irz";
constexpr char kProjectFileMask[] = "qv2pj.*";
constexpr char kHaubBinFile[] = "\\haub.bin";
constexpr char kWaveListFile[] = "\\qv2waves.wl2";
constexpr char kAttachedFile[] = "\\attached.rtf";
constexpr char kWorkDirListFile[] = "\\wkdr.lst";
constexpr char kImpexListFile[] = "\\impex.lst";
constexpr char kVorlenDirListFile[] = "\\vorlendir.lst";
constexpr char kWenroListFile[] = "\\wenro.lst";
constexpr char kWenroInfoFile[] = "\\srtinfo.wenro";

// Tables ("x.db" is a table name used with a folder; "\x.*" masks select a table's files).
constexpr char kProcTreeTable[] = "ptree.db";
constexpr char kModelTable[] = "model.db";
constexpr char kModelMask[] = "\\model.*";
constexpr char kModelBackupTable[] = "modelbk.db";
constexpr char kModelBackupMask[] = "\\modelbk.*";
constexpr char kSourceTable[] = "src.db";
constexpr char kReceiverTable[] = "rcv.db";
constexpr char kRayPathTable[] = "raypath.db";
constexpr char kRayTimeTable[] = "raytime.db";
constexpr char kRayTempTable[] = "raytemp.db";
constexpr char kVideoTable[] = "video.db";
constexpr char kFpsTable[] = "fps.db";
constexpr char kHorizonTable[] = "hrzn.db";
constexpr char kQuibHorizonTable[] = "quib_hrzn.db";
constexpr char kDvcTable[] = "dvc.db";
constexpr char kEikTable[] = "eik.db";
constexpr char kRayTmpTable[] = "rtmp.db";
constexpr char kRayCoverageTable[] = "raycov.db";
constexpr char kAdapterSrtTable[] = "ua_srt.db";
constexpr char kViewerSrtTable[] = "uv_srt.db";
constexpr char kViewerSrcTable[] = "uv_src.db";
constexpr char kVcTable[] = "vc.db";
constexpr char kConvPointTable[] = "convpoint.db";
constexpr char kConvPointTableFile[] = "\\convpoint.db";

} // namespace SharedNames
