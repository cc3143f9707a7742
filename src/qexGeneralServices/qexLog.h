// Logging helpers used across the product.
//
// Each macro tests the logger's level first, so a message that would be
// dropped is never formatted, then formats into a 4096-byte buffer and hands
// the text, the module tag and the caller's source line to the logger.
// The format is always a literal of the caller's: outside text goes in as
// an argument ("%s"), never as the format. Whatever the text, the logger
// writes the message as one line of valid UTF-8 (qexDeviceText::forLog still
// cuts a long device text short).
#ifndef QEX_LOG_H
#define QEX_LOG_H

#include "qexLogger.h"

#include <cstdarg>
#include <cstdio>

inline void qexLogFormat(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
inline void qexLogFormat(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, size, fmt, ap);
  va_end(ap);
}

#define QEX_LOG_AT_(gate, method, module, ...)                                 \
  do {                                                                         \
    CoreLogging::Logger* qexLogger_ = CoreLogging::Logger::getInstance();      \
    if (gate) {                                                                \
      char qexLogBuf_[4096];                                                   \
      qexLogFormat(qexLogBuf_, sizeof qexLogBuf_, __VA_ARGS__);                \
      qexLogger_->method(qexLogBuf_, module, __LINE__);                        \
    }                                                                          \
  } while (0)

#define QEX_LOG_ALWAYS(module, ...) QEX_LOG_AT_(true, always, module, __VA_ARGS__)
#define QEX_LOG_ERROR(module, ...) QEX_LOG_AT_(qexLogger_->getLoglevel() < 5, error, module, __VA_ARGS__)
#define QEX_LOG_WARNING(module, ...) QEX_LOG_AT_(qexLogger_->getLoglevel() < 4, warning, module, __VA_ARGS__)
#define QEX_LOG_INFO(module, ...) QEX_LOG_AT_(qexLogger_->getLoglevel() < 3, info, module, __VA_ARGS__)
#define QEX_LOG_DEBUG(module, ...)                                                        \
  QEX_LOG_AT_(qexLogger_->getDebugLoglevel() == 1 || qexLogger_->getLoglevel() <= 1, debug, \
              module, __VA_ARGS__)

#endif
