#pragma once
// The request codes of the host-platform callback through which an embedding app host would
// pair with the camera, join its hotspot, share files and hear of playback, editing and export.
// This program never installs the callback: every sender tests it for null first.

enum HostCode {
    HOST_PLAY_STARTED = 0,
    HOST_PLAY_PAUSED = 1,
    HOST_EXPORT_PROGRESS = 2,  // value: progress 0..1
    HOST_EXPORT_RESULT = 3,    // data: result text
    HOST_SAVE_EXPORT = 4,      // value: a flag of the panel
    HOST_CONTROLS_SHOWN = 5,   // value 1 shown, 0 hidden
    HOST_PLAYER_CLOSED = 6,
    HOST_EXPORT_CLOSED = 8,  // value 1 export ended, 0 panel destroyed
    HOST_DOWNLOAD_CURRENT = 100,
    HOST_DELETE_CURRENT = 101,
    HOST_SHARE = 102,         // value 2, 1 or 0 by target
    HOST_EXPORT_STATS = 103,  // data: statistics JSON
    HOST_INFO_PANEL = 104,    // 0 shown; on close 1 for interval or burst photo groups, else 0
    HOST_ENTER_EDIT = 105,    // 0, or 1 from the make-point state
    HOST_PLAY_EXPORT = 106,
    HOST_FIRST_FRAME = 107,
    HOST_ASPECT = 108,        // value: aspect index
    HOST_SEEK_DONE = 109,     // value: time in ms
    HOST_MEDIA_OPENED = 110,  // value: duration in ms
    HOST_PLAYBACK_END = 111,
    HOST_FAVORITE = 112,  // value 1 favourite, 0 not
    HOST_CAMERA_PAGE_SHOWN = 1000,
    HOST_BLE_SCAN_START = 1001,
    HOST_BLE_SCAN_STOP = 1002,
    HOST_BLE_PAIR = 1003,  // data: device id
    HOST_BLE_UNPAIR = 1004,
    HOST_WIFI_CONNECTING = 1005,
    HOST_BLE_SEND_JSON = 1010,  // data: JSON command; value 3 with empty data: exchange ended
    HOST_WIFI_JOIN = 1011,      // 0 join (network data in data), 1 cancel
    HOST_APP_UPDATE = 1013,
    HOST_START = 1015,  // a six-character text
    HOST_EXIT = 1020,
    HOST_CALIBRATION_Y = 1030,  // 0, 1 or 2 with a text
};

// The app host's callback: (code, value, data, length of data). Null for the whole run here;
// only main writes it.
using HostCallback = void (*)(int code, float value, const char* data, int length);
extern HostCallback hostCallback;
