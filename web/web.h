#pragma once
// Every public header of the web access and text support routines.

#include "web/code_pages.h"
#include "web/extract_all_between.h"
#include "web/json_unescape.h"
#include "web/marker_search.h"
#include "web/percent_encoding.h"
#include "web/regex_object.h"
#include "web/unix_time.h"
#include "web/url_parts.h"
