/* The least a store command can cost: attach to the store with the
 * embedded engine, run one read-only transaction, detach, shut the engine
 * down. No Qt and no search: what is left when everything of ours is gone. */
#include <ibase.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: attach_floor DATABASE\n");
        return 2;
    }
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    static char dpb[] = {isc_dpb_version1};
    static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency};
    if (isc_attach_database(status, 0, argv[1], &db, sizeof dpb, dpb) ||
        isc_start_transaction(status, &tr, 1, &db, sizeof tpb, tpb) || isc_commit_transaction(status, &tr) ||
        isc_detach_database(status, &db)) {
        isc_print_status(status);
        return 1;
    }
    fb_shutdown(0, 0);
    return 0;
}
