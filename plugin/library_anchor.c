/* The shared plug-in is linked from the core library as a whole; this unit
   only gives the target a source of its own. */
typedef int norvane_link_anchor;
