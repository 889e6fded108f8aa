#include "umcmon_support.h"
