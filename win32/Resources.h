// Identifiers of the window's resources (Orbelin.rc) and controls.
#pragma once

#define IDI_ORBELIN 1 // the lander icon, of every program (dist/windows/program.rc.in)

#define IDD_FAILURE 100
#define IDC_FAILURE_ICON 101
#define IDC_FAILURE_TEXT 102
#define IDC_FAILURE_COUNT 103

#define IDC_EDIT1 200
#define IDC_BUTTON1 201
#define IDC_SPINEDIT1 202
