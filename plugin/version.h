// The plug-in's version: what ts3plugin_version reports, and what the
// package's package.ini carries (scripts/package.sh reads it from here).
#pragma once

#define NORVANE_LINK_VERSION "3.1.21"
