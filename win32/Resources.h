// Identifiers of the window's resources (Orbelin.rc) and controls.
#pragma once

#define IDI_ORBELIN 1 // the lander icon, of every program (dist/windows/program.rc.in)

#define IDD_FAILURE 100
#define IDC_FAILURE_ICON 101
#define IDC_FAILURE_TEXT 102
#define IDC_FAILURE_COUNT 103

// The failure box's layout in dialog units, read by the resource script and by the code that
// grows the box when its texts need more lines: the failure's text, the details under it, the
// button under them.
#define FAILURE_BOX_WIDTH 240
#define FAILURE_TEXT_LEFT 40
#define FAILURE_TEXT_WIDTH 190
#define FAILURE_TEXT_TOP 10
#define FAILURE_TEXT_HEIGHT 30
#define FAILURE_TEXT_GAP 2
#define FAILURE_COUNT_TOP (FAILURE_TEXT_TOP + FAILURE_TEXT_HEIGHT + FAILURE_TEXT_GAP)
#define FAILURE_COUNT_HEIGHT 27
#define FAILURE_BUTTON_GAP 5
#define FAILURE_BUTTON_TOP (FAILURE_COUNT_TOP + FAILURE_COUNT_HEIGHT + FAILURE_BUTTON_GAP)
#define FAILURE_BUTTON_HEIGHT 14
#define FAILURE_BOTTOM_MARGIN 6
#define FAILURE_BOX_HEIGHT (FAILURE_BUTTON_TOP + FAILURE_BUTTON_HEIGHT + FAILURE_BOTTOM_MARGIN)

#define IDC_EDIT1 200
#define IDC_BUTTON1 201
#define IDC_SPINEDIT1 202
