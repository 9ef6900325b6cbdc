/* The floor of VELK's start-up: a C program that writes the same banner and
 * menu records to standard output, one write() per record, and ends. */
#include <string.h>
#include <unistd.h>

static const char *const kRecords[] = {
    "                            VELK PROGRAM\r\n",
    "                       DESIGN BY: MORVATENBLIX\r\n",
    " \r\n",
    " \r\n",
    "    SELECT ONE OF THE BELOW ATTENUATION RELATIONSHIPS:\r\n",
    " \r\n",
    "    1 == BOORE\r\n",
    "    2 == ZARE(1999)\r\n",
    "  **********************\r\n",
};

int main(void) {
  for (size_t i = 0; i < sizeof kRecords / sizeof kRecords[0]; ++i) {
    const size_t length = strlen(kRecords[i]);
    if (write(STDOUT_FILENO, kRecords[i], length) != (ssize_t)length) return 1;
  }
  return 0;
}
