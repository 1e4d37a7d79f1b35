from ._assignment import hungarian_assign as hungarian_assign, linear_sum_assignment as linear_sum_assignment
from ._batch import map_problems as map_problems
from ._bistochastic import balance_with_slack as balance_with_slack, sinkhorn_balance as sinkhorn_balance
from ._edge_products import (edge_product as edge_product, edge_product_masked as edge_product_masked,
                             edge_product_masked_trace as edge_product_masked_trace,
                             edge_product_masked_weighted as edge_product_masked_weighted)
from ._pair_affinity import pair_score as pair_score, stretch_pair_list as stretch_pair_list
from ._sparse_products import diag_sandwich as diag_sandwich, lowerhalf_product as lowerhalf_product
from ._utilities import palette_to_rgb as palette_to_rgb
from ._dense_recovery import clique_harvest as clique_harvest
from ._dense_search import mode_sweep as mode_sweep
from ._group_ranking import neighbour_rank as neighbour_rank
from ._particle_match import particle_match as particle_match
from ._replicator import fitness_dynamics as fitness_dynamics
from ._matching import MatchResult as MatchResult, match_point_sets as match_point_sets

__version__: str
__all__: list[str]
