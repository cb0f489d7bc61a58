/* The start-up baseline: a program that writes one byte to its terminal and waits. */
#include <unistd.h>

int main(void) {
    if (write(1, "x", 1) != 1) return 1;
    pause();
    return 0;
}
