// Identifiers shared by Zafirel.rc and the code that loads its resources.
// Only #define lines here: both windres and rc.exe read this file.
#ifndef ZAFIREL_RESOURCE_H
#define ZAFIREL_RESOURCE_H

// The lowest icon ID is the one Explorer shows for Zafirel.exe.
#define IDI_APPICON 1

// One horizontal strip of 16 x 16 images, 32-bit colour with a 1-bit mask
// (white = transparent) for ImageList_Add(himl, colour, mask).
#define IDB_TOOLBAR 101
#define IDB_TOOLBAR_MASK 102
#define TOOLBAR_IMAGE_SIZE 16
#define TOOLBAR_IMAGE_COUNT 18

#endif
