// ui/importExportMenu.h: the import/export menu and its BSAVE questions, over the program-file
// operations of persist/importExport.h. A failed operation's reason goes to the bottom row with
// the bell.
#pragma once

// true when the user started a loaded program (the main menu then leaves at once), false on ESC.
bool runImportExportMenu();
// The BSAVE questions for a chosen file name: address (or AUTO), length, header. An empty line
// at either question cancels, and then no file is touched.
void runBsaveDialogue(const char* name);
