#include "bridge/page_script.h"
