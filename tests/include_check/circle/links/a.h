#pragma once
#include "links/b.h"
