// Dialog templates and their control ids, shared by the resource scripts and the code. Plain macros,
// since the resource compiler reads this file too.
#pragma once

// The download dialog
#define IDD_DOWNLOAD 105
#define IDC_DOWNLOAD_LABEL 1001
#define IDC_DOWNLOAD_PROGRESS 1006
#define IDC_DOWNLOAD_TIME_LEFT 1008
#define IDC_DOWNLOAD_TEXT1 1010
#define IDC_DOWNLOAD_TEXT2 1011
#define IDC_DOWNLOAD_LINK 1014

// The connection-error dialog (Retry is IDOK, Cancel IDCANCEL)
#define IDD_ERROR_HELP 109
#define IDC_ERROR_HELP_MESSAGE 204
#define IDC_ERROR_HELP_LINK 205
