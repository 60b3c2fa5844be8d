#pragma once
// Every public header of the web access and text support routines.

#include "web/code_pages.h"
#include "web/extract_all_between.h"
#include "web/http_fetch_text.h"
#include "web/json_unescape.h"
#include "web/marker_search.h"
#include "web/page_access.h"
#include "web/percent_encoding.h"
#include "web/regex_object.h"
#include "web/timed_request.h"
#include "web/unix_time.h"
#include "web/url_parts.h"
#include "web/window_routines.h"
