/* A file whose only purpose is its version resource. */
int main(void) { return 0; }
