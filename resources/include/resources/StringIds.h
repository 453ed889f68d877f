// String-table ids of the installer, shared by the resource scripts and the code. Plain macros, since
// the resource compiler reads this file too.
#pragma once

// Start-up and checks
#define IDS_INSTALL_IN_PROGRESS_CAPTION 118
#define IDS_INSTALL_IN_PROGRESS_TEXT 119
#define IDS_UNSUPPORTED_OS_TEXT 120  // one %s: the major version the product needs
#define IDS_USAGE 2003               // one %s: the program path
#define IDS_ERROR_CAPTION 2004
#define IDS_DOWNLOAD_FAILED_TEXT 2005  // one %s: the address
#define IDS_WARNING_CAPTION 2006
#define IDS_DISK_SPACE_ADVICE 2022  // follows IDS_DISK_SPACE_LOW
#define IDS_DISK_SPACE_LOW 2024
#define IDS_CONNECTION_ERROR_TEXT 2029
#define IDS_HELP_CENTER_URL 2034

// Reinstall decisions
#define IDS_UNABLE_TO_REINSTALL_TEXT 2047
#define IDS_NEWER_BUILD_TEXT 2048
#define IDS_NEWER_BUILD_CAPTION 2049
#define IDS_UNABLE_TO_REINSTALL_CAPTION 2050

// Download dialog: estimated time left
#define IDS_TIME_LEFT_HOURS 2007    // %d hours, %d min, %.0f sec
#define IDS_TIME_LEFT_HOUR 2008     // %d (1) hour, %d min, %.0f sec
#define IDS_TIME_LEFT_MINUTES 2009  // %d min, %.0f sec
#define IDS_TIME_LEFT_SECONDS 2010  // %.0f sec

// The installer's screens
#define IDS_CANCEL_CONFIRMATION_CAPTION 3500
#define IDS_CANCEL_CONFIRMATION_TEXT 3501    // %s: the installer's version
#define IDS_CHANGE_FOLDER_BROWSE_TITLE 3510  // two lines
#define IDS_RESTART_BROWSER_CAPTION 3520
#define IDS_RESTART_BROWSER_TEXT 3521
#define IDS_SCREENS_NOT_SHOWN_TEXT 3530  // Yes: install with the default choices

// Install options and configuration files (the settings code in brackets)
#define IDS_CONFIG_ERROR_CAPTION 3073
#define IDS_ERROR_CONFIG_PATH_TOO_LONG 3074        // 310
#define IDS_ERROR_CONFIG_OPEN 3075                 // 304, %s: file
#define IDS_ERROR_CONFIG_NOT_PLAIN_TEXT 3076       // 314, %s: file
#define IDS_ERROR_CONFIG_PATH_INVALID 3077         // 311
#define IDS_ERROR_CONFIG_PERMISSIONS 3078          // 305, %s: file
#define IDS_ERROR_CONFIG_MALFORMED 3079            // 313, %s: file, %s: line
#define IDS_ERROR_CONFIG_WRITE 3080                // 306
#define IDS_ERROR_CONFIG_READ 3081                 // 307, %s: file
#define IDS_ERROR_INTERNAL 3082                    // 200
#define IDS_ERROR_RENAME_MESSAGE 3083              // 308
#define IDS_ERROR_REMOVE_MESSAGE 3084              // 309
#define IDS_ERROR_INVALID_PARAMETER 3086           // 300
#define IDS_ERROR_CONFIG_PATH_NOT_PLAIN_TEXT 3087  // 312
#define IDS_ERROR_CONFIG_TOO_LONG 3088             // 315, %s: file
#define IDS_ERROR_SWITCHES 3089                    // 3090, %s: the switch list
