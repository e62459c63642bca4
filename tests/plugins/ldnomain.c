/* Test plug-in without the entry point. */
int ldnomain_value(void);

int ldnomain_value(void) {
    return 1;
}
