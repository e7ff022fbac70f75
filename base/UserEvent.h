#pragma once
// Program events: SDL user events whose type is the code below. The event's integer code field
// and its first data pointer carry the arguments; the second data pointer, the time stamp and the
// window id are 0. Any thread may push one (UIBase::pushUserEvent). The main window handles
// SDL_PLAYPUASE and ON_VIEW_ORIENTATION itself and offers every type from 0x8003 to 0x8FFF to the
// whole widget tree, visible or not. A data pointer stays owned by the poster, except for
// ON_VIEW_ORIENTATION, whose block the main window frees.
//
// Codes marked "app host" are pushed only by an embedding app host; this program has none.
enum UserEvent {
    SDL_PLAYPUASE = 0x8001,          // app host; code 1 play, else pause
    ON_PLAY_STATE_CHANGED = 0x8006,  // code 1 playing, 0 paused
    ON_START_KEY_FRAME = 0x8009,
    ON_STOP_KEY_FRAME = 0x800A,
    ON_DELETE_KEY_FRAME = 0x800B,
    ON_EXPORT_PROGRESS = 0x800F,     // code: progress x 10000
    ON_SWITCH_EDITOR_MODE = 0x8010,  // code: editor mode (KeyFrameType value)
    ON_RESET_MAKE_POINT = 0x8012,
    ON_SHOW_MENU = 0x8014,  // code: menu visible when not 0
    ON_STILL_EXPORT_READY = 0x8015,
    ON_EXPORT_FINISHED = 0x8017,
    ON_JPG_TIP = 0x8018,
    ON_JPG_VIEW_REFRESH = 0x8020,  // pushed by nobody in this program
    ON_TRACK_TIP = 0x8021,
    ON_BACK_REQUEST = 0x8022,  // app host
    ON_OPEN_FILE_FAILED = 0x8023,
    ON_VIEW_CHANGED = 0x8024,
    ON_TRACK_TARGET_SELECTED = 0x8026,  // data: the chosen detection object, or null
    ON_VIEW_ROTATED = 0x8027,
    ON_VIEW_ZOOMED = 0x8028,
    ON_SEEK = 0x8029,
    ON_SEEK_TO = 0x8030,  // app host; code: time in ms
    ON_HIGH_SPEED_LAG = 0x8032,
    ON_SCREEN_TIP = 0x8033,
    ON_CLEAR_ALL_EDITS = 0x8034,
    ON_EXPORT_PANEL_CLOSED = 0x8035,
    ON_UPDATE_CHECKED = 0x8040,  // code 1 when a newer build is offered, else 0
    ON_LANGUAGE_CHANGED = 0x8042,
    ON_WINDOW_RESIZED = 0x8043,
    ON_LOCAL_FILES_CHANGED = 0x8044,          // code: the favourite state the poster just set
    ON_RANGE_BUTTON_SELECTED = 0x8055,        // data: the range button now selected; null from the seek bar
    ON_MOUSE_BUTTON = 0x8060,                 // code: SDL button number (1 left, 2 middle, 3 right, 4, 5)
    ON_CHECK_BLUETOOTH_PERMISSIONS = 0x8500,  // app host
    ON_SCAN_RESULT = 0x8501,                  // app host; data: JSON text [name, id]
    ON_CLICK_PAIR_CAMERA_BUTTON = 0x8502,     // code: a flag of the scan page; data: a text of it
    ON_CAMERA_PAIRED = 0x8503,                // app host
    ON_CAMERA_UNPAIRED = 0x8504,              // app host
    ON_CHECK_WIFI_PERMISSIONS = 0x8507,       // app host
    ON_RECEIVE_JSON_MESSAGE = 0x8508,         // app host
    ON_CONNECT_CAMERA_WIFI = 0x8509,          // data: the camera address text
    ON_EXPORT_REQUEST = 0x8510,               // app host
    ON_VIEW_ORIENTATION = 0x9001,             // app host; data: four floats (x, y, z, w) or null
};
