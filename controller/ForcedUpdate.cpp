// Forced-update preparation: the firmware this build carries in its skin archive is
// unpacked into a private work folder and handed to the forced-update window.
//
// The work folder is made fresh for every preparation (mkdtemp, mode 0700) and removed
// when the window has closed: a shared temporary folder with fixed names would let
// another user plant links or swap an image between extraction and transfer, and stale
// images of an older version would pass the presence checks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "controller/Boxes.h"
#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/ZipReader.h"
#include "platform/Text.h"

namespace {

// Both CarriedImages and the skin unzip in StartForceUpdate filter with this one pattern, so the
// check made before the user is asked looks at the same entries that are extracted later. Changing
// it for one side only would let the two disagree.
constexpr const char* kSkinPattern = "fw/*.bin";
constexpr const char* kToolBundle = "MCU_UPG_other.bin";
constexpr const char16_t* kToolBundleResource = u"IDR_MCU_OTHER";
// Counted in UTF-16 code units, not bytes or characters, which is why the question is converted
// before it is measured.
constexpr std::size_t kMaxTipUnits = 1024;

std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

std::u16string Join(const std::u16string& folder, const std::u16string& name) { return folder + u"/" + name; }

// Writes all n bytes or returns false. write may take only part of the buffer: with n = 10 and a
// first call that takes 4, p moves on by 4 and the loop runs again for the remaining 6.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        // A signal that arrives before anything was written is no failure, so the same bytes are
        // tried again.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Opens (making it when missing) the folder `name` inside `parent`, never through a link.
int OpenSubFolder(const std::string& parent, const char* name) {
    const int p = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (p < 0) return -1;
    // A folder that is already there is accepted, which lets UnpackMcuToolBundle unzip two
    // archives into the same subfolder. The openat below still fails if the existing name is a
    // link or a plain file.
    if (::mkdirat(p, name, 0700) != 0 && errno != EEXIST) {
        ::close(p);
        return -1;
    }
    const int fd = ::openat(p, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(p);
    return fd;
}

// Deletes the contents of the open folder `fd` (closed here), not following links.
void DeleteContents(int fd) {
    // From here the DIR owns the descriptor and closedir releases it; only when fdopendir fails
    // must fd be closed by hand.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    // The names are collected before anything is deleted, because removing entries while readdir
    // is still walking the folder can make it skip some.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    // This descriptor is borrowed from d and must not be closed on its own. It stays valid until
    // closedir, so the whole loop has to run before that call.
    const int dfd = ::dirfd(d);
    for (const std::string& n : names) {
        struct stat st{};
        if (::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call takes over sub and closes it. The subfolder has to be emptied
            // first, since AT_REMOVEDIR fails on a folder that still has entries.
            if (sub >= 0) DeleteContents(sub);
            ::unlinkat(dfd, n.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dfd, n.c_str(), 0);
        }
    }
    ::closedir(d);
}

void ShowPrepareError(kit::WindowHandle owner, int code) {
    char text[64];
    // The code is shown in hexadecimal, so 26 appears as 0x1a. The fixed text takes 33 characters
    // and an unsigned int at most 8 digits more, which fits the 64 bytes.
    std::snprintf(text, sizeof text, "File prepare error. error code 0x%x", static_cast<unsigned>(code));
    ShowTipsBox(owner, text);
}

}  // namespace

// Returns the path of the new folder, or an empty string when it could not be made;
// StartForceUpdate tests for that and DeleteFolder ignores an empty path.
std::string EqualizerManager::MakeWorkFolder() {
    const char* env = std::getenv("TMPDIR");
    // TMPDIR counts only when it is set and not empty. Trailing slashes are then trimmed, so
    // "/var/tmp/" becomes "/var/tmp", while a lone "/" is kept.
    std::string base = env && *env ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/korvel-fw-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern must be a writable string and
    // holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Writes an embedded resource to a new file in workDir. Returns 0 on success, 1 when the resource
// is missing or empty, 5 when the folder or file cannot be opened and 6 when writing or closing
// fails. outPath is set in every case, so a filled path is no sign of success.
int EqualizerManager::DumpFile(const std::string& workDir, const char* fileName, std::u16string& outPath,
                               const std::u16string& resourceName, const char* resourceType) {
    outPath = Join(U16(workDir), U16(fileName));
    const std::span<const std::uint8_t> bytes = kit::FindResource(resourceType, U8(resourceName));
    if (bytes.empty()) return 1;
    const int dir = ::open(workDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return 5;
    // O_EXCL makes an existing file of that name an error instead of overwriting it, so each name
    // can be dumped once per work folder.
    const int fd = ::openat(dir, fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::close(dir);
        return 5;
    }
    const bool ok = WriteAll(fd, bytes.data(), bytes.size());
    // The result of close counts too, because some file systems report a failed write only then.
    const bool closed = ::close(fd) == 0;
    ::close(dir);
    return ok && closed ? 0 : 6;
}

// Extracts the matching entries of an archive into one subfolder of workDir. True means only that
// the subfolder could be opened: an archive that does not open or an entry that fails leaves the
// result unchanged, so callers check for the files they need.
bool EqualizerManager::UnzipArchiveToTemp(const std::string& workDir, const std::u16string& archive,
                                          const char* folderName, std::u16string& outFolder,
                                          const std::string& password, const char* pattern) {
    outFolder = Join(U16(workDir), U16(folderName));
    const int folder = OpenSubFolder(workDir, folderName);
    if (folder < 0) return false;
    kit::ZipReader zip;
    if (zip.Open(U8(archive), password)) {
        const std::vector<kit::ZipEntry>& entries = zip.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const kit::ZipEntry& e = entries[i];
            if (e.folder) continue;
            if (pattern && *pattern && !platform::PathMatchSpec(e.name, pattern)) continue;
            // Entries are written under their bare name straight into the folder, which is why
            // callers look for the images directly under outFolder. Names that would mean the
            // folder itself or its parent are skipped.
            const std::string bare = kit::ZipBareName(e.name);
            if (bare.empty() || bare == "." || bare == "..") continue;
            const int ret = zip.Extract(i, folder, bare);
            if (ret != kit::ZipReader::kOk) DebugLog(L"ret = %d  \u2192  %S\n", ret, e.name);
        }
    }
    ::close(folder);
    return true;
}

// Puts the tool bundle and the controller archive together in one folder and checks that the
// needed files are there. Returns 0, or 1 to 6 for the first step that failed; the caller adds
// this number to kPrepToolBundle, so the values must stay distinct and above zero.
int EqualizerManager::UnpackMcuToolBundle(const std::string& workDir, const std::u16string& controllerArchive,
                                          std::u16string& outFolder, std::u16string& outCommand) {
    std::u16string bundle;
    const int dumped = DumpFile(workDir, kToolBundle, bundle, kToolBundleResource, "BIN");
    DebugLog(L"DumpFile %s=>%S return %d\n", kToolBundleResource, kToolBundle, dumped);
    if (dumped != 0) return 1;
    const std::string password = kit::EmbeddedPassword(U8(kToolBundleResource));
    UnzipArchiveToTemp(workDir, bundle, "MCU_UPG", outFolder, password, "*");
    std::remove(U8(bundle).c_str());
    UnzipArchiveToTemp(workDir, controllerArchive, "MCU_UPG", outFolder, password, "*");
    const std::string folder = U8(outFolder);
    // The tool wants its own names for the two loader files; a rename replaces what is there.
    std::rename((folder + "/CS4953.bin").c_str(), (folder + "/jl_isd.bin").c_str());
    if (!FileExists(Join(outFolder, u"jl_isd.bin"))) return 2;
    std::rename((folder + "/CS4953.fw").c_str(), (folder + "/jl_isd.fw").c_str());
    if (!FileExists(Join(outFolder, u"jl_isd.fw"))) return 3;
    if (!FileExists(Join(outFolder, u"app.bin"))) return 4;
    if (!FileExists(Join(outFolder, u"dsp_image.bin"))) return 5;
    outCommand = Join(outFolder, u"download.bat");
    if (!FileExists(outCommand)) return 6;
    return 0;
}

void EqualizerManager::DeleteFolder(const std::string& path) {
    if (path.empty()) return;
    // With O_NOFOLLOW a link as the last part of the path makes open fail, which leads to the
    // unlink branch below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link (or a file) in place of the folder: remove it, never what it points to.
        ::unlink(path.c_str());
        return;
    }
    DeleteContents(fd);
    ::rmdir(path.c_str());
}

bool EqualizerManager::FileExists(const std::u16string& path) { return platform::PathExists(U8(path)); }

// Reads the archive directly from the resource, without writing a file. Both flags are cleared
// first, so an archive that cannot be opened counts as carrying nothing.
void EqualizerManager::CarriedImages(bool& mcu, bool& flash) {
    const ModelCfg& cfg = CurModelCfg();
    mcu = flash = false;
    const std::string name = U8(cfg.mSkinZipIDR);
    kit::ZipReader zip;
    if (!zip.OpenMemory(kit::FindResource("ZIPRES", name), kit::EmbeddedPassword(name))) return;
    const std::string mcuName = U8(cfg.mMCU_FILE), flashName = U8(cfg.mFLASH_FILE);
    for (const kit::ZipEntry& e : zip.Entries()) {
        if (e.folder || !platform::PathMatchSpec(e.name, kSkinPattern)) continue;
        const std::string bare = kit::ZipBareName(e.name);
        if (!mcuName.empty() && bare == mcuName) mcu = true;
        if (!flashName.empty() && bare == flashName) flash = true;
    }
}

void EqualizerManager::StartForceUpdate() {
    const ModelCfg& cfg = CurModelCfg();
    if (!cfg.mENABLE_FORCE_UPDATE || platform::FileExistsInCurrentDir("noForceUpdate.ini")) return;
    bool haveMcu = false, haveFlash = false;
    CarriedImages(haveMcu, haveFlash);
    // One image is enough to go on to the question. If the other is needed and absent, the file
    // checks further down report it with their own code.
    if (!haveMcu && !haveFlash) {
        // A build without firmware: asking would only lead to an error code.
        DebugLog(L"no firmware carried\n");
        ShowTipsBox(mMainWnd, "${fw_not_carried}");
        return;
    }
    const std::string format = kit::Language::Resolve("${update_tips}");
    std::string question = kit::FormatChecked(
        format, {static_cast<long long>(mCurProfile.mDevMcuMainVer), static_cast<long long>(mCurProfile.mDevMcuSlaveVer),
                 static_cast<long long>(cfg.mINNER_FW_MAIN_VER), static_cast<long long>(cfg.mINNER_FW_SLAVE_VER)});
    const std::u16string units = U16(question);
    if (units.size() > kMaxTipUnits) question = U8(std::u16string(platform::Utf16Prefix(units, kMaxTipUnits)));
    if (ShowMsgWnd(mMainWnd, "${tips}", question) != 1) return;

    DebugLog(L"Start force update!\n");
    DebugLog(L"dump skin!\n");
    const bool jieli = cfg.mJIELI_PLATFORM != 0;
    int error = 0;
    mFwWorkDir = MakeWorkFolder();
    const std::u16string skinName = cfg.mSkinZipIDR;
    // Starts as a failure, so the log shows 1 when there was no work folder to dump into.
    int dumped = 1;
    if (!mFwWorkDir.empty()) dumped = DumpFile(mFwWorkDir, "skin.zip", mSkinZipPath, skinName, "ZIPRES");
    DebugLog(L"DumpFile %s=>%S return %d\n", skinName, "skin.zip", dumped);
    if (mFwWorkDir.empty() || dumped != 0) error = kPrepNoWorkFile;

    if (error == 0) {
        DebugLog(L"unzip skin!\n");
        const bool made = UnzipArchiveToTemp(mFwWorkDir, mSkinZipPath, "skin", mSkinUnzipDirPath,
                                             kit::EmbeddedPassword(U8(skinName)), kSkinPattern);
        DebugLog(L"mSkinUnzipDirPath: %s\n", mSkinUnzipDirPath);
        if (!made || !FileExists(mSkinUnzipDirPath)) error = kPrepNoSkinFolder;
    }
    if (error == 0 && jieli) {
        mMcuZipPath = Join(mSkinUnzipDirPath, cfg.mMCU_FILE);
        DebugLog(L"mMcuZipPath: %s\n", mMcuZipPath);
        if (!FileExists(mMcuZipPath)) {
            error = kPrepNoMcuArchive;
        } else {
            DebugLog(L"ComposeUpgradeFolder!\n");
            const int n = UnpackMcuToolBundle(mFwWorkDir, mMcuZipPath, mMcuUnzipDirPath, mMcuPath);
            // For example, n = 3 means that jl_isd.fw was not found, and the user sees the code
            // kPrepToolBundle + 3.
            if (n > 0) error = kPrepToolBundle + n;
            DebugLog(L"mMcuUnzipDirPath: %s\n", mMcuUnzipDirPath);
            // This path carries no separate flash image; clearing the member keeps a path from an
            // earlier run from reaching the update window.
            mFlashPath.clear();
        }
    } else if (error == 0) {
        mMcuPath = Join(mSkinUnzipDirPath, cfg.mMCU_FILE);
        DebugLog(L"mMcuPath: %s\n", mMcuPath);
        mFlashPath = Join(mSkinUnzipDirPath, cfg.mFLASH_FILE);
        if (!FileExists(mMcuPath)) {
            error = kPrepNoMcuImage;
        } else {
            DebugLog(L"mFlashPath: %s\n", mFlashPath);
            if (!FileExists(mFlashPath)) error = kPrepNoFlashImage;
        }
    }

    if (error != 0) {
        DebugLog(L"clean mSkinZipPath\n");
        DebugLog(L"clean mSkinUnzipDirPath\n");
        if (jieli) {
            DebugLog(L"clean mMcuZipPath\n");
            DebugLog(L"clean mMcuPath\n");
            DebugLog(L"clean mMcuUnzipDirPath\n");
        } else {
            DebugLog(L"clean mMcuPath\n");
            DebugLog(L"clean mFlashPath\n");
        }
        // Every work file lives in the one folder.
        DeleteFolder(mFwWorkDir);
        mFwWorkDir.clear();
        ShowPrepareError(mMainWnd, error);
        return;
    }

    // Stays 0 when no window callback is set, which then ends in Disconnect like a window closed
    // early.
    int r = 0;
    if (mShowForceUpdateWnd) {
        mForceUpdating = true;
        // On the mJIELI_PLATFORM path the third argument is the controller archive and mMcuPath is
        // the download.bat of the unpacked tool; otherwise both are the controller image.
        r = mShowForceUpdateWnd(mMainWnd, &mDeviceLink, jieli ? mMcuZipPath : mMcuPath, mMcuPath, mFlashPath);
        mForceUpdating = false;
    }
    // The paths handed to the window lie inside this folder, so it can be removed only after the
    // call has returned.
    DeleteFolder(mFwWorkDir);
    mFwWorkDir.clear();
    if (r == 1) {
        // The worker is joined before StartConnectionThread is called, and mShowFailMessage is
        // cleared ahead of that call so that the new read begins with it already off.
        JoinWorker();
        mDeviceLink.DisableCmdCtrl();
        PostToMain(WM_SHOW_LOADING);
        mShowFailMessage = false;
        StartConnectionThread(&EqualizerManager::ReadMcuValueThread);
        return;
    }
    // Closed before the end: the button would say connected while queueing is off and
    // every edit dropped, so the connection is ended for the user to start afresh. Also
    // when the transfer has already closed the link (a device that did not come back from
    // its restart): the button still shows the connection of before the update.
    Disconnect();
}
