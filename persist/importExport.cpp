// persist/importExport.cpp: program import and export, in its least form until it is built:
// the menu returns at once, having started nothing.
#include "persist/persist.h"

bool runImportExportMenu() { return false; }
