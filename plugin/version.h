// The plug-in's version: what ts3plugin_version reports, and what the
// package's package.ini carries (scripts/package.sh reads it from here).
#pragma once

#define NORVANE_LINK_VERSION "3.1.21"

// The time the packages' files carry when the tree has no history (an
// unpacked source archive, a copied tree): this version's, in seconds since
// 1970 UTC (2026-12-22 18:58:45). Set it with the version.
#define NORVANE_LINK_VERSION_EPOCH 1797965925
