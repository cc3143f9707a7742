// Which boot events a daemon start raises, from the host's boot time and the
// last start and stop recorded in the start/stop time file.
#ifndef QEX_BOOT_EVENT_RULE_H
#define QEX_BOOT_EVENT_RULE_H

enum class qexBootVerdict {
  NoHistory,          // no earlier run recorded: nothing to raise
  GracefulReboot,     // stopped in order, then the host restarted: 359, 356
  RestartAfterStop,   // stopped in order, host not restarted since
  SameTimes,          // last start equals last stop
  UngracefulReboot,   // host went down while the daemon ran: 360, 356
  RestartAfterCrash,  // the daemon ended without a stop record, host not restarted
};

qexBootVerdict qexDecideBootEvents(long bootTime, long lastStart, long lastStop);

#endif
