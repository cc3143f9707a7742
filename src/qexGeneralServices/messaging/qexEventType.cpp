/*
 * Maps an event number to its class by exact match, not by range: 386 and 388 give 4, but 387
 * between them falls to the default, -1.
 */
#include "qexEventType.h"

int getEventType(int id) {
  switch (id) {
    case 708:
      return 1;
    case 356: case 359: case 360: case 434: case 435:
      return 2;
    case 678: case 680: case 1384: case 1390:
      return 3;
    case 383: case 384: case 385: case 386: case 388: case 390: case 1391:
      return 4;
    case 397: case 398: case 538: case 539: case 540: case 681: case 683: case 1179: case 1180:
    case 1181: case 1182: case 1183: case 1385: case 1387: case 1388:
      return 5;
    case 835: case 836: case 837:
      return 6;
    default:
      return -1;
  }
}
