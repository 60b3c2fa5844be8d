#pragma once
// Every public header of the web access and text support routines.

#include "web/code_pages.h"
