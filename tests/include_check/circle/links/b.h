#pragma once
#include "links/a.h"
