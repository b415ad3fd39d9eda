#pragma once
// Resource numbers shared by the resource script and the code.

#define SWFDL_ICON_ID 1
