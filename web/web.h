#pragma once
// Every public header of the web access and text support routines.
