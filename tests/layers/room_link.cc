// A program that only links: the room's library, linked whole, with the
// rooms below it alone (tests/layers/CMakeLists.txt).  A symbol that the
// room takes from a room above it leaves the link undefined.
int main() { return 0; }
