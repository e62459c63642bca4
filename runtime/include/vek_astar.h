/* vek_astar.h: A* search over an integer grid, the way patch cords are routed around boxes: the
   owner answers "movementcost" and "heuristiccost", the search finds a cheapest path.
   Threads: one search object on one thread at a time. */
#ifndef VEK_ASTAR_H
#define VEK_ASTAR_H

#include "vek_types.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"

VEK_BEGIN_C

/* One cell reached by the search (class "astarnode", namespace "nobox"); owned by the search. */
typedef struct astarnode {
    t_object n_ob;
    struct astarnode *n_parent; /* null for the start */
    t_atom_long n_direction;    /* the neighbour index by which the cell was reached */
    t_atom_long n_x;
    t_atom_long n_y;
    t_atom_long n_f; /* n_g + n_h */
    t_atom_long n_g; /* cost from the start */
    t_atom_long n_h; /* estimated cost to the goal */
} t_astarnode;

/* A search (class "astar", namespace "nobox"); it serves one search. object_free releases its
   sets and every node. */
typedef struct astar {
    t_object a_ob;
    t_object *a_owner;        /* asked for "movementcost" and "heuristiccost"; may be null */
    t_linklist *a_open;       /* open nodes by total cost, lowest first */
    t_hashtab *a_opentable;   /* cell key to open node */
    t_hashtab *a_closedtable; /* cell key to closed node */
    t_atom_long a_startx;
    t_atom_long a_starty;
    t_atom_long a_goalx;
    t_atom_long a_goaly;
    t_atom_long a_fourway;    /* nonzero: the four orthogonal neighbours only */
    t_atom_long a_timebudget; /* milliseconds a search may take */
} t_astar;

/* The owner's methods, found with zgetfn; each missing one has a default (10 per orthogonal step,
   14 per diagonal one; 10 times the x and y distances to the goal). Results are pointer-sized. */
typedef t_ptr_int (*t_astar_movementcost)(t_astar *search, t_astarnode *node, t_atom_long x,
                                          t_atom_long y, t_atom_long direction);
typedef t_ptr_int (*t_astar_heuristiccost)(t_astar *search, t_atom_long x, t_atom_long y);

/* Neighbour directions: 0 (-1,-1), 1 (0,-1), 2 (1,-1), 3 (1,0), 4 (1,1), 5 (0,1), 6 (-1,1),
   7 (-1,0); with a_fourway only 1, 3, 5 and 7. */
enum { ASTAR_DIRECTIONS = 8 };

/* A search with empty sets and the time budget in milliseconds, or null. */
VEK_EXPORT t_astar *astar_new(t_object *owner, t_atom_long timebudget);
/* 0 when the goal was reached, -1 when the open set ran empty or the time budget ran out. */
VEK_EXPORT t_errcode astar_search(t_astar *x, t_atom_long startx, t_atom_long starty,
                                  t_atom_long goalx, t_atom_long goaly);
/* The path from the start to the goal as *count (x, y) pairs in a new block the caller frees
   with sysmem_freeptr; *count 0 and nothing allocated when the goal was not reached. -1. */
VEK_EXPORT t_errcode astar_getpath(t_astar *x, t_atom_long *count, t_atom_long **points);

VEK_END_C

#endif
