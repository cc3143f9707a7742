// Total and free system memory in whole gibibytes.
#ifndef QEX_HOST_MEMORY_SUMMARY_H
#define QEX_HOST_MEMORY_SUMMARY_H

// Holds both figures exactly as given: neither setter rounds or checks, so whole gibibytes are the
// caller's to supply. Both read 0 until set.
class qexHostMemorySummary {
 public:
  void setTotalSystemMemGiB(double value) { TotalSystemMemGiB = value; }
  double getTotalSystemMemGiB() const { return TotalSystemMemGiB; }
  void setTotalFreeSystemMemGiB(double value) { TotalFreeSystemMemGiB = value; }
  double getTotalFreeSystemMemoryGiB() const { return TotalFreeSystemMemGiB; }

 private:
  double TotalSystemMemGiB = 0;
  double TotalFreeSystemMemGiB = 0;
};

#endif
