/*
 * Turns an argument list into a map of option names and values that other threads can query. A
 * list is first scanned into a store of its own, then swapped into the current one, so readers are
 * held up only for the swap and not for the scan. The scanner has a mutex of its own because its
 * state belongs to the process, while each store's lock guards just its map and list. Queries copy
 * values out under the shared lock, so no caller holds a reference into a map that a later commit
 * replaces.
 */
#include "base/CommandLine.h"

#include <getopt.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "base/Log.h"

CommandLine gCommandLine;

namespace {

// Short options: every letter takes a value.
constexpr const char kShortOptions[] = "i:k:o:f:d:s:b:e:p:m:t:w:h:r:c:v:x:";

// The long options in their declared order. None sets a flag, so getopt_long returns 0 and the
// index for each of them.
const struct option kLongOptions[] = {
    {"console", no_argument, nullptr, 0},
    {"qmz_debug", no_argument, nullptr, 0},
    {"play", no_argument, nullptr, 0},
    {"loop_play", no_argument, nullptr, 0},
    {"aspect", required_argument, nullptr, 0},
    {"hide_seekbar", no_argument, nullptr, 0},
    {"hide_seekbar_pause", no_argument, nullptr, 0},
    {"hide_menu", no_argument, nullptr, 0},
    {"seekbar_pos", required_argument, nullptr, 0},
    {"preview_pano", no_argument, nullptr, 0},
    {"export_plane", no_argument, nullptr, 0},
    {"export_pano", no_argument, nullptr, 0},
    {"auto_rotate", required_argument, nullptr, 0},
    {"player_mode", no_argument, nullptr, 0},
    {"language", required_argument, nullptr, 0},
    {"simulator", required_argument, nullptr, 0},
    {"temp_dir", required_argument, nullptr, 0},
    {"show_downlond_button", required_argument, nullptr, 0},
    {"menu_pos", required_argument, nullptr, 0},
    {"hide_share_pqv", no_argument, nullptr, 0},
    {"hide_share_facebook", no_argument, nullptr, 0},
    {"disable_haptic", no_argument, nullptr, 0},
    {"hide_delete_button", no_argument, nullptr, 0},
    {"use_ffmpeg_decoder", no_argument, nullptr, 0},
    {"use_ffmpeg_encoder", required_argument, nullptr, 0},
    {"enable_play_times", no_argument, nullptr, 0},
    {"no_stitch", no_argument, nullptr, 0},
    {"onecut_mode", no_argument, nullptr, 0},
    {"camera_ip", required_argument, nullptr, 0},
    {"app_version", required_argument, nullptr, 0},
    {"group_path", required_argument, nullptr, 0},
    {"group_thumb_path", required_argument, nullptr, 0},
    {"group_names", required_argument, nullptr, 0},
    {"filter", required_argument, nullptr, 0},
    {"jpgtovideo_mode", no_argument, nullptr, 0},
    {"track_mode", no_argument, nullptr, 0},
    {"cut_video_mode", no_argument, nullptr, 0},
    {"makepoint_mode", no_argument, nullptr, 0},
    {"calibration_stab_mode", no_argument, nullptr, 0},
    {"gyro_editing_mode", no_argument, nullptr, 0},
    {"is_file_collected", required_argument, nullptr, 0},
    {"mute", no_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};
// The count includes the all-null row that ends the table for getopt_long, so adding an option
// means raising this number too.
static_assert(sizeof(kLongOptions) / sizeof(kLongOptions[0]) == 43, "42 long options and the terminator");

// getopt_long keeps its scan state in process-wide variables (optind, optarg, opterr and a hidden
// position inside grouped short options), so two scans must never overlap.
std::mutex gScannerMutex;

}  // namespace

void CommandLine::parse(int argc, char** argv) {
    CommandLine parsed;
    parsed.prepare(argc, argv);
    commit(parsed);
}

// For "app -w 1280 --play a.mp4" the map becomes w = "1280" and play = "", while a.mp4, being no
// option, is found only through arguments(). An option given twice keeps its last value.
void CommandLine::prepare(int argc, char** argv) {
    std::map<std::string, std::string> options;

    // The scanner permutes the vector it is given; it works on a private copy so the caller's
    // list keeps its order (the main window rebuilds requests from main's arguments).
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
    std::vector<std::string> scanned = arguments;
    std::vector<char*> vector;
    vector.reserve(scanned.size() + 1);
    // These pointers lead into the strings of scanned, which must not be resized or changed until
    // the scan is over.
    for (std::string& arg : scanned) vector.push_back(arg.data());
    vector.push_back(nullptr);

    if (scanned.size() > 1) {
        std::lock_guard<std::mutex> lock(gScannerMutex);
        // glibc re-initialises completely only for optind 0; 1 would keep the position inside
        // a group of short options from the previous scan.
        optind = 0;
        // Lets getopt_long print its own message to stderr for an unknown option or a missing
        // value.
        opterr = 1;
        optarg = nullptr;
        const int count = static_cast<int>(scanned.size());
        for (;;) {
            int index = -1;
            const int result = getopt_long(count, vector.data(), kShortOptions, kLongOptions, &index);
            if (result == -1) break;
            // Copied at once, since the next call overwrites optarg.
            std::string value = optarg ? optarg : "";
            if (result == 0) {
                // The name comes from the table, not from the argument, so an abbreviated long
                // option that getopt_long accepts is stored under its full name.
                if (index >= 0 && kLongOptions[index].name) options[kLongOptions[index].name] = value;
                continue;
            }
            options[std::string(1, static_cast<char>(result))] = std::move(value);
        }
        // optarg may still point into scanned, which is destroyed on return.
        optarg = nullptr;
    }

    // The scanner's mutex is already released here, so the two locks are never held together.
    std::unique_lock<std::shared_mutex> lock(mMutex);
    mOptions = std::move(options);
    mArguments = std::move(arguments);
}

void CommandLine::commit(CommandLine& parsed) {
    // Committing a store to itself would leave it empty between the two swaps, and a reader could
    // see that.
    if (&parsed == this) return;
    std::map<std::string, std::string> options;
    std::vector<std::string> arguments;
    {
        // The contents pass through locals so that the locks of the two stores are never held at
        // once, which rules out a deadlock between them.
        std::unique_lock<std::shared_mutex> lock(parsed.mMutex);
        options.swap(parsed.mOptions);
        arguments.swap(parsed.mArguments);
    }
    {
        std::unique_lock<std::shared_mutex> lock(mMutex);
        mOptions.swap(options);
        mArguments.swap(arguments);
    }
    // The old map is destroyed here, outside the lock.
}

// When the name is null or absent, value is left untouched; the callers rely on the initial state
// of their own string.
bool CommandLine::lookup(const char* name, std::string* value) const {
    if (!name) return false;
    std::shared_lock<std::shared_mutex> lock(mMutex);
    auto it = mOptions.find(name);
    if (it == mOptions.end()) return false;
    if (value) *value = it->second;
    return true;
}

// The name must not be null here, unlike in the queries. The stored argument list does not change,
// so arguments() won't show the new value.
void CommandLine::set(const char* name, const std::string& value) {
    std::unique_lock<std::shared_mutex> lock(mMutex);
    mOptions[name] = value;
}

bool CommandLine::has(const char* name) const {
    return lookup(name, nullptr);
}

std::string CommandLine::getString(const char* name) const {
    std::string value;
    lookup(name, &value);
    return value;
}

// An absent option gives 0 silently, but one given without a value stores "", which stoi rejects,
// so it is logged.
int CommandLine::getInt(const char* name) const {
    std::string value;
    if (!lookup(name, &value)) return 0;
    try {
        return std::stoi(value);
    } catch (const std::exception&) {
        logError("CommandLine::getInt error %s", name);
        return 0;
    }
}

float CommandLine::getFloat() const {
    std::string value;
    if (!lookup("x", &value)) return 0.0f;
    try {
        // The leading zero turns "" into "0", leaves "29.97" at 29.97, and makes "-30" into
        // "0-30", where reading stops at the sign.
        return std::stof("0" + value);
    } catch (const std::exception&) {
        return 0.0f;
    }
}

std::vector<std::string> CommandLine::arguments() const {
    std::shared_lock<std::shared_mutex> lock(mMutex);
    return mArguments;
}
