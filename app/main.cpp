/*
 * Supplies the program's entry point, which creates and runs SV_App.
 */
#include "app/App.h"

wxIMPLEMENT_APP(SV_App);
